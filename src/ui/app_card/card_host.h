#pragma once

#include "operations/busy_applications.h"
#include "ui/common/message_boxes.h"

// What a card needs from the window it sits in: the refresh of every card, the window's
// message boxes, the applications with work under way and the word that work has ended. Each
// card is given it when built.
class CardHost {
public:
    virtual ~CardHost() = default;

    virtual void refresh_all_cards() = 0;
    virtual MessageBoxes& message_boxes() = 0;
    virtual BusyApplications& busy_applications() = 0;
    // An install or uninstall has ended, well or not: a user who has turned to other work is
    // told so.
    virtual void operation_ended() {}
};
