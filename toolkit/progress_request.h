// How code above the toolkit asks for the window-wide progress bar
// without knowing the application window: the window installs the
// requester once at set-up. Any thread; without a requester nothing
// happens.
#ifndef KELVO_TOOLKIT_PROGRESS_REQUEST_H
#define KELVO_TOOLKIT_PROGRESS_REQUEST_H

#include <functional>
#include <string>

void set_progress_bar_requester(std::function<void(int, std::string)> requester);
void request_progress_bar(int ticks, const std::string &text);

#endif
