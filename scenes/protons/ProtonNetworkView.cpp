/*
 * Takes or builds a proton network, puts a label or picture on its probes and passes notifications
 * on to them. Given a file, setup starts a worker that fills _built or _error and then raises
 * _done; doThings polls that flag on the main thread, and finishSetup joins the worker before it
 * touches the result. Given a ready network, setup shows it at once. The drawn objects point into
 * the network, so they are removed while it still exists.
 */
#include "scenes/protons/ProtonNetworkView.h"

#include <iostream>
#include <stdexcept>

#include "core/files/File.h"
#include "protons/Network.h"
#include "protons/Probe.h"
#include "scenes/protons/ProbeAtom.h"
#include "scenes/protons/ProbeBond.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Menu.h"
#include "toolkit/Window.h"

ProtonNetworkView::ProtonNetworkView(Scene *parent, FileNetwork made)
: Scene(parent), Mouse2D(parent), Mouse3D(parent), IndexResponseView(parent),
  _made(std::move(made))
{
	_slabbing = true;
	_farSlab = 40;
}

ProtonNetworkView::ProtonNetworkView(Scene *parent,
                                     std::string const &modelFile)
: ProtonNetworkView(parent, FileNetwork())
{
	_modelFile = modelFile;
}

ProtonNetworkView::~ProtonNetworkView()
{
	// The flag is handed to network_from_file so that the build can end early. The join is needed
	// because the thread writes to members of this view, and destroying a joinable std::thread
	// ends the program.
	_stop = true;
	if (_worker.joinable())
	{
		_worker.join();
	}
	// The labels and the notifications refer to the probes: both go
	// before the network does.
	Responder<Probe>::detachFromSenders();
	removeProbes();
}

void ProtonNetworkView::removeProbes()
{
	// The responders and the highlight refer to the objects deleted below, so they are dropped
	// first.
	clearResponders();
	_highlighted = nullptr;
	for (auto &entry : _atomLabels)
	{
		removeObject(entry.second);
		delete entry.second;
	}
	for (auto &entry : _bondImages)
	{
		removeObject(entry.second);
		delete entry.second;
	}
	_atomLabels.clear();
	_bondImages.clear();
}

void ProtonNetworkView::setup()
{
	addTitle("Proton network");
	if (_made.network)
	{
		showNetwork();
	}
	else if (!_modelFile.empty())
	{
		startSetup();
	}
	IndexResponseView::setup();
}

void ProtonNetworkView::startSetup()
{
	_done = false;
	std::string path = _modelFile;
	_worker = std::thread([this, path]()
	{
		try
		{
			_built = network_from_file(path, &_stop);
		}
		catch (const std::exception &err)
		{
			_error = err.what();
		}
		// Raised last, on success and on error alike, so that a reader who sees it finds _built or
		// _error complete.
		_done = true;
	});
}

void ProtonNetworkView::finishSetup()
{
	// Joining also makes joinable() false, so doThings cannot come here twice and settingUp()
	// turns false.
	_worker.join();
	if (!_error.empty())
	{
		setModal(new BadChoice(this, _error));
		return;
	}
	_made = std::move(_built);
	std::cout << (int)(_made.milliseconds + 0.5) << " ms to set up"
	          << std::endl;
	showNetwork();
}

void ProtonNetworkView::showNetwork()
{
	findAtomProbes();
	shiftToCentre(_made.network->centre(), 50);
	_viewChanged = true;
}

void ProtonNetworkView::doThings()
{
	if (_worker.joinable() && _done)
	{
		finishSetup();
	}
	Mouse3D::doThings();
}

void ProtonNetworkView::findAtomProbes()
{
	Network &net = *_made.network;
	auto enter = [this](Probe *probe, IndexResponder *picker)
	{
		probe->setResponder(this);
		addIndexResponder(picker);
	};
	for (auto &probe : net._atomProbes)
	{
		ProbeAtom *label = new ProbeAtom(this, probe.get());
		addObject(label);
		_atomLabels[probe.get()] = label;
		enter(probe.get(), label->picker());
	}
	for (auto &probe : net._hydrogenProbes)
	{
		ProbeAtom *label = new ProbeAtom(this, probe.get());
		addObject(label);
		_atomLabels[probe.get()] = label;
		enter(probe.get(), label->picker());
	}
	for (auto &probe : net._bondProbes)
	{
		ProbeBond *image = new ProbeBond(this, probe.get());
		addObject(image);
		_bondImages[probe.get()] = image;
		enter(probe.get(), image->picker());
	}
}

void ProtonNetworkView::sendObject(std::string tag, void *object)
{
	std::cout << tag << std::endl;
	// The cast is unchecked: the object must have been sent as a Probe pointer, the type that keys
	// both maps.
	Probe *probe = static_cast<Probe *>(object);
	auto label = _atomLabels.find(probe);
	if (label != _atomLabels.end())
	{
		label->second->setAlpha(probe->_alpha);
		label->second->forceRender(true, false);
		return;
	}
	auto image = _bondImages.find(probe);
	if (image != _bondImages.end())
	{
		image->second->updateProbe();
	}
}

void ProtonNetworkView::interactedWithNothing(bool, bool)
{
	if (_highlighted != nullptr)
	{
		_highlighted->setHighlighted(false);
		_highlighted = nullptr;
		_viewChanged = true;
	}
	if (information() != nullptr)
	{
		setInformation("");
	}
}

void ProtonNetworkView::setMenu(Menu *menu)
{
	// The position is passed as a fraction of the window: x = 400 in a window 1600 wide gives
	// 0.25.
	menu->setup(lastX() / windowWidth(), lastY() / windowHeight(), 1);
	setModal(menu);
}
