/*
 * Writes each box to standard error and returns at once, so a caller never waits for somebody to
 * close a dialog.
 */
#include "launcher_support/printing_message_boxes.h"

#include <cstdio>

void PrintingMessageBoxes::show_error(QWidget*, const QString& title, const QString& text)
{
    std::fprintf(stderr, "box: %s: %s\n", qPrintable(title), qPrintable(text));
}

bool PrintingMessageBoxes::ask_yes_no(QWidget*, const QString& title, const QString& text)
{
    std::fprintf(stderr, "question: %s: %s (answered No)\n", qPrintable(title), qPrintable(text));
    return false;
}
