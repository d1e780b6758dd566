#pragma once

#include "demo/demo_catalogue.h"

#include <QByteArray>

// A PNG icon of our own drawing for a sample application: its letter on its shape and colour.
// Needs a QGuiApplication for the font.
QByteArray render_demo_icon(const DemoApp& app, int size = 96);
