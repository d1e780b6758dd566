#pragma once

#include <QFrame>

class AppLauncher;
class QLabel;
class QMouseEvent;
class QPushButton;

// The window's own title bar: the title, which drags the window, and the close button.
class CustomTitleBar : public QFrame {
    Q_OBJECT

public:
    explicit CustomTitleBar(AppLauncher* window);

    void start_move(QMouseEvent* event);
    void do_move(QMouseEvent* event);
    void stop_move(QMouseEvent* event);

    QLabel* title_label = nullptr;
    QPushButton* close_button = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppLauncher* window;
};
