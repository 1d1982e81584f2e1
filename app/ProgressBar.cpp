/*
 * Counts "tick" messages towards a maximum and gives the filled share to the progress shader. A
 * full count, a "done" message or a maximum below 1 leads to finish(), which asks the window to
 * take the bar away and stops it drawing.
 */
#include "app/ProgressBar.h"

#include <GL/glew.h>

#include "app/DrovWindow.h"
#include "toolkit/Scene.h"
#include "toolkit/Text.h"

ProgressBar::ProgressBar(std::string text) : Image("assets/images/kelvo.png")
{
	resize(0.25, false, false, true);
	setFragmentShaderFile("assets/shaders/progress.fsh");
	if (text.empty())
	{
		text = "Loading...";
	}
	Text *t = new Text(text, Font::Thin, true);
	t->resize(0.4, false, false, true);
	t->setCentre(0, -0.03);
	addObject(t);
	_label = t;
	setCentre(0.5, 0.88);
	setName("Progress bar");
}

ProgressBar::~ProgressBar()
{
	detachFromSenders();
}

void ProgressBar::setMaxTicks(int maximum)
{
	_maximum = maximum;
	if (maximum < 1)
	{
		finish();
	}
}

void ProgressBar::finish()
{
	// One removal per bar, and only of this bar: a later "done" cannot
	// take away a newer one.
	if (_finished.exchange(true))
	{
		return;
	}
	DrovWindow::requestProgressBarRemoval(this);
}

void ProgressBar::render(QuarnGL *gl)
{
	if (_finished)
	{
		return;
	}
	Image::render(gl);
}

void ProgressBar::sendObject(std::string tag, void *)
{
	if (tag == "tick")
	{
		// The value comes from the increment itself, so two threads ticking at once get different
		// counts. With a maximum of 3, the third tick finishes the bar.
		int now = ++_ticks;
		if (now >= _maximum)
		{
			finish();
		}
		DrovWindow::requestRedraw();
	}
	else if (tag == "done")
	{
		finish();
	}
}

void ProgressBar::extraUniforms()
{
	GLint loc = glGetUniformLocation(_program, "fraction");
	glUniform1f(loc, fraction());
}
