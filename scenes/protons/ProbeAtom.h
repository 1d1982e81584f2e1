// The label of an atom probe or a hydrogen probe of the proton network,
// floating at its position and following its variable. Hovering names the
// atom; a click with another button than the left on a hydrogen offers the
// values it may still take, and choosing one declares it to the network.
// Main thread only.
#ifndef KELVO_SCENES_PROTONS_PROBEATOM_H
#define KELVO_SCENES_PROTONS_PROBEATOM_H

#include "protons/Values.h"
#include "protons/declare.h"
#include "scenes/protons/ProbePicker.h"
#include "toolkit/ButtonResponder.h"
#include "toolkit/FloatingText.h"

class AtomProbe;
class HydrogenProbe;
class Probe;
class ProtonNetworkView;

class ProbeAtom : public FloatingText, public ButtonResponder
{
public:
	ProbeAtom(ProtonNetworkView *view, AtomProbe *probe);
	ProbeAtom(ProtonNetworkView *view, HydrogenProbe *probe);
	virtual ~ProbeAtom();

	size_t requestedIndices()
	{
		return 1;
	}
	void interacted(int index, bool hover, bool left);
	void reindex();
	void buttonPressed(std::string tag, Button *button) override;

	void fullUpdate();
	void updateProbe();
	void offerHydrogenMenu();
	hnet::Declared declareHydrogen(hnet::Hydrogen::Values value);

	Probe *probe() const
	{
		return _probe;
	}

	IndexResponder *picker()
	{
		return &_picker;
	}
private:
	void applyPickValue();

	Probe *_probe = nullptr;
	HydrogenProbe *_hydrogen = nullptr;
	ProtonNetworkView *_view = nullptr;
	ProbePicker<ProbeAtom> _picker;
};

#endif
