#pragma once

#include "launcher_test_support.h"
#include "main/app_launcher.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QObject>
#include <QStyleHints>

#include <memory>

// What the window tests share: temporary roots, a distribution server and recorded message
// boxes, made fresh for every test function by set_up() and dropped by tear_down().
class LauncherTest : public QObject {
protected:
    std::unique_ptr<TemporaryRoots> roots;
    std::unique_ptr<DistributionServer> distribution;
    std::shared_ptr<RecordingMessageBoxes> boxes;

    void set_up()
    {
        // A press right after a button changes is ignored for the system's double-click
        // interval; these tests press at once, as on a system without one.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
        roots = std::make_unique<TemporaryRoots>();
        distribution = std::make_unique<DistributionServer>();
        boxes = std::make_shared<RecordingMessageBoxes>();
    }

    void tear_down()
    {
        boxes.reset();
        distribution.reset();
        roots.reset();
    }

    std::unique_ptr<AppLauncher> launch(const LauncherSettings& settings)
    {
        return std::make_unique<AppLauncher>(settings, boxes);
    }

    std::unique_ptr<AppLauncher> launch_with(const QByteArray& body,
                                             const QByteArray& content_type = "application/json")
    {
        distribution->serve_catalogue(body, content_type);
        return launch(distribution->settings());
    }
};
