// The 3-D scene of a structure's proton network: every atom, hydrogen and
// bond probe of the network drawn as a pickable label or picture that
// follows its variable. The view owns the network and the file whose atoms
// it reads. Opened on a file, it reads the file and builds the network on
// a thread of its own and shows the probes when that is done; leaving
// meanwhile stops the building and joins the thread.
// Main thread only, but for that thread, which touches nothing of the
// scene.
#ifndef KELVO_SCENES_PROTONS_PROTONNETWORKVIEW_H
#define KELVO_SCENES_PROTONS_PROTONNETWORKVIEW_H

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "protons/network_from_file.h"
#include "toolkit/IndexResponseView.h"
#include "toolkit/Mouse3D.h"
#include "toolkit/Responder.h"

class Menu;
class Network;
class Probe;
class ProbeAtom;
class ProbeBond;
class Renderable;

class ProtonNetworkView : public Mouse3D, public Responder<Probe>,
                          public IndexResponseView
{
public:
	/** Shows a network already built; the view owns it from now on. */
	ProtonNetworkView(Scene *parent, FileNetwork made);
	/** Reads the coordinate file (PDB or mmCIF) and builds its network. */
	ProtonNetworkView(Scene *parent, std::string const &modelFile);
	virtual ~ProtonNetworkView();

	virtual void mouseMoveEvent(double x, double y)
	{
		Mouse3D::mouseMoveEvent(x, y);
	}

	void setup() override;
	void doThings() override;
	void sendObject(std::string tag, void *object) override;
	void interactedWithNothing(bool left, bool hover) override;

	void findAtomProbes();
	/** Opens a probe's value menu where the mouse last was. */
	void setMenu(Menu *menu);

	/** Remembers the label highlighted last (null for none). */
	void setHighlighted(Renderable *r)
	{
		_highlighted = r;
	}

	Renderable *highlighted() const
	{
		return _highlighted;
	}

	Network *network() const
	{
		return _made.network.get();
	}

	/** The file read, "" for a network handed over built. */
	const std::string &modelFile() const
	{
		return _modelFile;
	}

	bool settingUp() const
	{
		return _worker.joinable();
	}

	const std::map<Probe *, ProbeAtom *> &atomLabels() const
	{
		return _atomLabels;
	}

	const std::map<Probe *, ProbeBond *> &bondImages() const
	{
		return _bondImages;
	}
private:
	void startSetup();
	void finishSetup();
	void showNetwork();
	void removeProbes();

	FileNetwork _made;
	std::string _modelFile;
	Renderable *_highlighted = nullptr;
	std::map<Probe *, ProbeAtom *> _atomLabels;
	std::map<Probe *, ProbeBond *> _bondImages;

	std::thread _worker;
	std::atomic<bool> _stop{false};
	std::atomic<bool> _done{false};
	FileNetwork _built;
	std::string _error;
};

#endif
