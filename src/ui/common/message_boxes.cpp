/*
 * Defines the interface's destructor once, out of line, for all implementations.
 */
#include "ui/common/message_boxes.h"

MessageBoxes::~MessageBoxes() = default;
