// How a scene whose work runs on a worker asks for the window's progress
// bar: the application shell, which owns the bar, says how when it starts.
// Any thread may ask; without a way set nothing is shown.
#ifndef KELVO_SCENES_PROGRESSREQUEST_H
#define KELVO_SCENES_PROGRESSREQUEST_H

#include <functional>
#include <string>

namespace progress_bar
{
	typedef std::function<void(int ticks, std::string text)> Request;

	void setRequest(Request request);
	// A bar of that many ticks with the text, fed by Progressor ticks.
	void request(int ticks, const std::string &text);
}

#endif
