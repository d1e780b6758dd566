#pragma once

#include "ui/common/message_boxes.h"

// Message boxes as QMessageBox dialogs, modal to their parent window.
class QtMessageBoxes : public MessageBoxes {
public:
    void show_error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
};
