// A group of labelled tick boxes in a row or a column, one-choice (like
// radio buttons) or many-choice. The group is an invisible container
// whose objects are the options' boxes and labels; every click reaches
// its responder as the group's tag, "_" and the option's tag (or the
// option's tag alone when the group has none). Main thread only.
#ifndef KELVO_TOOLKIT_TICKBOXES_H
#define KELVO_TOOLKIT_TICKBOXES_H

#include <string>
#include <vector>

#include "toolkit/Button.h"
#include "toolkit/ButtonResponder.h"

class ImageButton;
class Scene;
class TextButton;

std::string image_for_state(bool const &ticked);

class TickBoxes : public Button, public ButtonResponder
{
public:
	struct Option
	{
		Option(TickBoxes *group, std::string const &text,
		       std::string const &tag, bool ticked);

		double totalDim(int axis);

		std::string tag;
		TextButton *label = nullptr;
		ImageButton *box = nullptr;
		bool ticked = false;
	};

	TickBoxes(Scene *scene, ButtonResponder *responder,
	          std::string const &tag);
	virtual ~TickBoxes();

	virtual void buttonPressed(std::string tag, Button *button);

	void addOption(std::string const &text, std::string tag = "",
	               bool ticked = false);
	// Lays the options out once; a later call changes nothing.
	void arrange(float left, float top, float right, float bottom);
	double resizeNeeded(float width, float height);
	Option *optionForTag(std::string const &tag);
	bool isTicked(std::string const &tag);
	void tick(std::string const &tag, bool ticked);
	void toggle(std::string const &tag);
	void untickAllExcept(std::string const &tag);
	void setInert(std::string const &tag, bool inert);

	const std::vector<Option> &options() const
	{
		return _options;
	}

	bool _oneChoice = true;
	bool _vertical = false;
private:
	void setState(Option &option, bool ticked);

	ButtonResponder *_responder = nullptr;
	Scene *_scene = nullptr;
	std::vector<Option> _options;
	std::string _tag;
	bool _arranged = false;
};

#endif
