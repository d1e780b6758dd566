#pragma once

#include <QString>

class QWidget;

// The modal boxes the launcher shows. The program uses QtMessageBoxes; tests record instead.
// Every text is shown as plain text.
class MessageBoxes {
public:
    virtual ~MessageBoxes();

    // An error box with one OK button; returns once it is dismissed.
    virtual void show_error(QWidget* parent, const QString& title, const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
};
