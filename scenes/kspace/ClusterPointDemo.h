// A small fixed cloud of the eight icons, drawn in window coordinates and
// never selected: the icon chooser's picture and the base of the icon
// legend. Main thread only.
#ifndef KELVO_SCENES_KSPACE_CLUSTERPOINTDEMO_H
#define KELVO_SCENES_KSPACE_CLUSTERPOINTDEMO_H

#include "scenes/kspace/ClusterView.h"

class ClusterPointDemo : public ClusterView
{
public:
	ClusterPointDemo();
	virtual ~ClusterPointDemo() {}

	// Icon i at (-0.7 + 0.2 i, 0, 0).
	virtual void makePoints();

	// The point shaders without the camera: window coordinates.
	virtual void extraUniforms();

	virtual bool selectable() const
	{
		return false;
	}

	virtual void click(bool) {}
	virtual void interacted(int, bool, bool) {}
};

#endif
