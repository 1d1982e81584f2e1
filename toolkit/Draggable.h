// A box the user drags inside a limit rectangle (screen fractions, y from
// the top); every pointer move of the drag reports its position in whole
// steps to its DragResponder. Main thread only.
#ifndef KELVO_TOOLKIT_DRAGGABLE_H
#define KELVO_TOOLKIT_DRAGGABLE_H

#include <string>

#include "toolkit/Box.h"

class DragResponder;

class Draggable : public virtual Box
{
public:
	Draggable(DragResponder *responder);
	virtual ~Draggable() {}

	virtual void unMouseOver();
	virtual bool mouseOver();
	// The pointer in device coordinates.
	virtual void drag(double x, double y);
	virtual void setDragCentre(double x, double y);

	void setDragResponder(DragResponder *r)
	{
		_responder = r;
	}

	void setBoxLimit(double width, double height)
	{
		_limitW = width;
		_limitH = height;
	}

	void setSteps(int across, int down)
	{
		_stepsX = across;
		_stepsY = down;
	}

	void setTag(std::string tag)
	{
		_tag = tag;
	}

	const std::string &tag() const
	{
		return _tag;
	}

	glm::vec2 boxLimit() const;
	glm::vec2 topLeftLimit() const;
	glm::vec2 bottomRightLimit() const;
	void setProportion(double px, double py);
protected:
	DragResponder *_responder = nullptr;
	glm::vec3 _dragCentre = glm::vec3(0.f);
	std::string _tag;
	double _limitW = 0;
	double _limitH = 0;
	int _stepsX = 10;
	int _stepsY = 10;
};

#endif
