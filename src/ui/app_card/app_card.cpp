#include "ui/app_card/app_card.h"
