// The legend of the change-icon rules of a Kelvo space: a row per rule with
// its icon and description, then "other" with the plain icon. A click on a
// rule's description opens the menu that makes a group of its molecules,
// of the others, or a separate average of them; the answers go to the
// scene. Without change-icon rules it is not drawn. A temporary object of
// the scene, made again whenever it applies its rules. Main thread only.
#ifndef KELVO_SCENES_KSPACE_ICONLEGEND_H
#define KELVO_SCENES_KSPACE_ICONLEGEND_H

#include <vector>

#include "scenes/kspace/ClusterPointDemo.h"
#include "toolkit/ButtonResponder.h"

class Box;
class Rule;
class Scene;

class IconLegend : public ClusterPointDemo, public ButtonResponder
{
public:
	explicit IconLegend(Scene *scene);
	virtual ~IconLegend() {}

	void addRule(const Rule *rule);
	virtual void makePoints();
	virtual void buttonPressed(std::string tag, Button *button);

	// The row texts, in order ("other" last when shown).
	std::vector<std::string> rowTexts() const;
private:
	Scene *_scene = nullptr;
	Box *_box = nullptr;
	std::vector<const Rule *> _rules;
};

#endif
