/*
 * Passes progress from worker threads to the screen through a queue: sendObject stores a name and
 * count or sets a flag, and doThings later turns them into lines of text. Once the flag is seen,
 * the scene gives up its responder role and goes back, without showing ticks still queued.
 */
#include "app/ProgressView.h"

#include "toolkit/Text.h"

ProgressView::ProgressView(Scene *parent) : Scene(parent)
{
}

ProgressView::~ProgressView()
{
	if (Progressor::progressResponder() == this)
	{
		Progressor::setProgressResponder(nullptr);
	}
	detachFromSenders();
}

void ProgressView::attachToEnvironment()
{
	Progressor::setProgressResponder(this);
}

void ProgressView::setup()
{
	addTitle("Loading...");
	hideBackButton();
}

void ProgressView::sendObject(std::string tag, void *object)
{
	if (tag == "tick")
	{
		clickTicker(static_cast<Progressor *>(object));
	}
	else if (tag == "finish")
	{
		finish();
	}
}

void ProgressView::clickTicker(Progressor *progressor)
{
	if (progressor == nullptr)
	{
		return;
	}
	std::string name = progressor->progressName();
	int count = progressor->tickCount();
	std::lock_guard<std::mutex> lock(_mutex);
	_pending.push_back({name, count});
}

void ProgressView::finish()
{
	std::lock_guard<std::mutex> lock(_mutex);
	_finished = true;
}

void ProgressView::doThings()
{
	Scene::doThings();
	if (_leaving)
	{
		return;
	}

	std::vector<std::pair<std::string, int>> pending;
	bool finished = false;
	{
		// The swap empties the shared queue in one short step, so senders do not wait while text
		// is built.
		std::lock_guard<std::mutex> lock(_mutex);
		finished = _finished;
		pending.swap(_pending);
	}

	if (finished)
	{
		if (Progressor::progressResponder() == this)
		{
			Progressor::setProgressResponder(nullptr);
		}
		back(0);
		return;
	}

	for (const auto &p : pending)
	{
		getText(p.first, "Loaded " + std::to_string(p.second) + " " + p.first);
	}
	if (!pending.empty())
	{
		_viewChanged = true;
	}
}

Text *ProgressView::getText(std::string name, std::string text)
{
	// A repeated name rewrites its own line; a new one is placed 0.08 further on, at 0.3, then
	// 0.38.
	auto it = _lines.find(name);
	if (it != _lines.end())
	{
		it->second->setText(text);
		return it->second;
	}
	Text *t = new Text(text, Font::Thin, false);
	t->setCentre(0.5, _nextY);
	_nextY += 0.08f;
	_lines[name] = t;
	addObject(t);
	return t;
}
