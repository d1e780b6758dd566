#include "main/message_boxes.h"
