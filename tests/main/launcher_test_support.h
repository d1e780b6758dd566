#pragma once

#include "app_manager/launcher_settings.h"
#include "support_servers/distribution_server.h"
#include "support_servers/fake_app_script.h"
#include "ui/common/message_boxes.h"

#include <QByteArray>
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <optional>

// Helpers shared by the window and card tests and their child programs.

// Message boxes that record what the launcher would show and answer its questions from a
// script (No once the script is used up).
class RecordingMessageBoxes : public MessageBoxes {
public:
    struct Box {
        QString kind; // "error" or "question"
        QString title;
        QString text;
    };

    void show_error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;

    QList<Box> shown;
    QList<bool> answers;
    // Called for every box as it is shown, e.g. to print it.
    std::function<void(const Box&)> on_box;
};

// Temporary home and install roots, set through the environment for the object's lifetime.
class TemporaryRoots {
public:
    TemporaryRoots();
    ~TemporaryRoots();
    TemporaryRoots(const TemporaryRoots&) = delete;
    TemporaryRoots& operator=(const TemporaryRoots&) = delete;

    QString program_files_variable() const;
    QString program_files_root() const;
    QString home() const;
    QString per_user_root() const;
    QString downloads() const;

    // Puts an application where an installer would; no version gives no "version.txt".
    void install(const QString& install_dir_name, const QString& executable_name,
                 const std::optional<QByteArray>& version, bool per_user = false) const;
    void remove(const QString& install_dir_name, bool per_user = false) const;

private:
    QTemporaryDir directory;
    QList<QPair<QByteArray, std::optional<QByteArray>>> saved;
};

// Whether `widget` is drawn with the keyboard focus outline on its left edge.
bool shows_focus_outline(QWidget* widget);

// A PNG image of one colour.
QByteArray png_image(const QSize& size, const QColor& color);

// A complete catalogue entry named `name`: id in lower case, icon "icons/<name>.png", folder
// `name`, program "<name>.exe", latest version "2.0".
QJsonObject catalogue_entry(const QString& name);
// Those entries for each of `names`.
QJsonArray entries_named(const QStringList& names);
QByteArray json_bytes(const QJsonArray& array);

// A settings value whose catalogue address has nothing listening behind it.
QUrl unreachable_url();

// Writes a file its owner may run.
void write_program(const QString& path, const QByteArray& content);
// Writes the tests' helper program with `behaviour`.
void write_program(const QString& path, const FakeAppScript& behaviour);

// A stand-in for an application's installer: the tests' helper program, at least 1000 bytes.
struct FakeInstaller {
    QString root; // the install root it installs into; empty: nowhere
    QString install_dir_name;
    QString executable_name;
    QByteArray version = "2.0"; // the "version.txt" it writes
    int exit_code = 0;
    QString started;    // a file it writes first thing, to show that it runs; empty: none
    QString wait_for;   // a file whose appearance lets it go on; empty: no wait
    QString launch_log; // the installed program appends its working directory here

    QByteArray executable() const;
};

// An installed program that appends its working directory to `launch_log`.
FakeAppScript fake_program(const QString& launch_log);
// An uninstaller that removes `install_folder`, after `wait_for` appears if given.
FakeAppScript fake_uninstaller(const QString& install_folder, const QString& wait_for = {});
// Lets a fake installer or uninstaller that waits for `path` go on.
void release(const QString& path);
