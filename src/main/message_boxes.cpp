/*
 * Defines the defaulted destructor of MessageBoxes outside its class.
 */
#include "main/message_boxes.h"

MessageBoxes::~MessageBoxes() = default;
