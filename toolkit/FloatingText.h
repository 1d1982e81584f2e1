// A label pinned to a point of a 3-D view that keeps its size on screen:
// every vertex sits at the anchor and carries its corner's offset in its
// extra attribute. Main thread only.
#ifndef KELVO_TOOLKIT_FLOATINGTEXT_H
#define KELVO_TOOLKIT_FLOATINGTEXT_H

#include "toolkit/Text.h"

class FloatingText : public Text
{
public:
	FloatingText(std::string text, float scale = 1, float yOffset = 0);

	virtual void setPosition(glm::vec3 p);

	void correctBox(float scale, float yOffset);
	void changeText(const std::string &text);
private:
	float _floatScale = 1;
	float _yOffset = 0;
	glm::vec3 _anchorPoint = glm::vec3(0.f);
};

#endif
