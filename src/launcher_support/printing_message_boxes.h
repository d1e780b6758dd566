#pragma once

#include "ui/common/message_boxes.h"

// Message boxes for a launcher that runs with nobody to answer (the benchmarks, the README
// screenshots): each box is written to standard error instead, and every question is answered
// No.
class PrintingMessageBoxes : public MessageBoxes {
public:
    void show_error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
};
