// The one window-wide progress bar: the environment's progress responder
// while it is shown, filled by the ticks of whatever operation runs, and
// taken away by the application window once it is full or done.
// sendObject: any thread (atomic counts, main-thread jobs only); the rest
// main thread only.
#ifndef KELVO_APP_PROGRESSBAR_H
#define KELVO_APP_PROGRESSBAR_H

#include <atomic>
#include <string>

#include "core/entities/Progressor.h"
#include "toolkit/Image.h"
#include "toolkit/Responder.h"

class Text;

class ProgressBar : public Image, public Responder<Progressor>
{
public:
	ProgressBar(std::string text);
	virtual ~ProgressBar();

	void setMaxTicks(int maximum);
	void finish();

	virtual void sendObject(std::string tag, void *object);
	virtual void extraUniforms();
	virtual void render(QuarnGL *gl);

	float fraction() const
	{
		return (float)_ticks / (float)_maximum;
	}

	int ticks() const
	{
		return _ticks;
	}

	bool finished() const
	{
		return _finished;
	}

	Text *label() const
	{
		return _label;
	}
private:
	std::atomic<int> _maximum{1};
	std::atomic<int> _ticks{0};
	std::atomic<bool> _finished{false};
	Text *_label = nullptr;
};

#endif
