// The picture of a bond probe of the proton network over the middle half
// of its bond, showing the bond's state and following its variable. A
// click with another button than the left offers the values the bond may
// still take, and choosing one declares it to the network. Main thread
// only.
#ifndef KELVO_SCENES_PROTONS_PROBEBOND_H
#define KELVO_SCENES_PROTONS_PROBEBOND_H

#include <glm/glm.hpp>

#include "protons/Values.h"
#include "protons/declare.h"
#include "scenes/protons/ProbePicker.h"
#include "toolkit/ButtonResponder.h"
#include "toolkit/Image.h"

class BondProbe;
class ProtonNetworkView;

class ProbeBond : public Image, public ButtonResponder
{
public:
	ProbeBond(ProtonNetworkView *view, BondProbe *probe);
	virtual ~ProbeBond();

	/** Its vertex count. */
	size_t requestedIndices()
	{
		return vertexCount();
	}
	void reindex();
	void interacted(int index, bool hover, bool left);
	void buttonPressed(std::string tag, Button *button) override;

	void fixVertices(glm::vec3 const &start, glm::vec3 const &direction);
	void updateProbe();
	void offerBondMenu();
	hnet::Declared declareBond(hnet::Bond::Values value);

	BondProbe *probe() const
	{
		return _probe;
	}

	IndexResponder *picker()
	{
		return &_picker;
	}

	/** "assets/images/" + the probe's display text + ".png". */
	static std::string pictureFor(BondProbe *probe);
private:
	BondProbe *_probe = nullptr;
	ProtonNetworkView *_view = nullptr;
	ProbePicker<ProbeBond> _picker;
};

#endif
