#pragma once

#include <QFrame>
#include <QPoint>

#include <optional>

class QLabel;
class QMouseEvent;
class QPushButton;

// The window's own title bar: the title, which drags the window, and the close button. The
// drag's anchor is the window's, which outlives the title bar.
class CustomTitleBar : public QFrame {
    Q_OBJECT

public:
    CustomTitleBar(QWidget* window, std::optional<QPoint>& drag_anchor);

    void start_move(QMouseEvent* event);
    void do_move(QMouseEvent* event);
    void stop_move(QMouseEvent* event);

    QLabel* title_label = nullptr;
    QPushButton* close_button = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window;
    std::optional<QPoint>& drag_anchor;
};
