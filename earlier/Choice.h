// Choosable buttons of the earlier edition: a choice shows a tick while it
// is chosen; a lone choice toggles on each press, and a group of choices
// keeps exactly one chosen, the one pressed last. Main thread only.
#ifndef KELVO_EARLIER_CHOICE_H
#define KELVO_EARLIER_CHOICE_H

#include <string>
#include <vector>

#include "toolkit/Button.h"
#include "toolkit/ButtonResponder.h"
#include "toolkit/Image.h"
#include "toolkit/Text.h"

class Scene;

namespace earlier
{
	class Choice : public Button
	{
	public:
		Choice(Scene *scene, ButtonResponder *responder);

		// A chosen choice reports its tag again; then a tickable choice
		// flips its chosen flag and tick. An inert choice does nothing.
		virtual void click(bool left = true);
		void tick();
		void untick();
		void unclick();
		void makeTick();

		bool chosen() const
		{
			return _chosen;
		}

		bool tickable() const
		{
			return _tickable;
		}

		// Presses go to the owner in place of the responder given first.
		void setOwner(ButtonResponder *owner)
		{
			_owner = owner;
		}

		void setTickable(bool on)
		{
			_tickable = on;
		}

		// The tick image, null until first needed.
		Image *tickImage() const
		{
			return _tick;
		}
	private:
		void showTick(bool shown);

		bool _tickable = true;
		bool _chosen = false;
		Image *_tick = nullptr;
		Scene *_scene = nullptr;
		ButtonResponder *_owner = nullptr;
	};

	class ChoiceText : public Text, public Choice
	{
	public:
		ChoiceText(std::string text, Scene *scene, ButtonResponder *responder);
	};

	class ChoiceImage : public Image, public Choice
	{
	public:
		ChoiceImage(std::string file, Scene *scene, ButtonResponder *responder);
	};

	class ChoiceGroup : public Box, public ButtonResponder
	{
	public:
		ChoiceGroup(Scene *scene, ButtonResponder *responder);

		// An empty tag takes the text (or file name).
		Choice *addText(std::string text, std::string tag = "");
		Choice *addImage(std::string file, std::string tag = "");
		void addChoice(Choice *choice);
		// Makes the group the choice's responder, then adds it.
		void takeChoice(Choice *choice);

		// Choice i of n is resized by size and centred in cell i of n equal
		// cells of the w × h box centred on (x, y).
		void arrange(double size, double x, double y, double w, double h);
		void setInert(bool inert);

		// Unchooses every choice, remembers the tag and passes it on.
		virtual void buttonPressed(std::string tag, Button *button);

		const std::vector<Choice *> &choices() const
		{
			return _choices;
		}

		const std::string &lastTag() const
		{
			return _lastTag;
		}

		const std::string &groupName() const
		{
			return _groupName;
		}
	private:
		Scene *_scene = nullptr;
		ButtonResponder *_responder = nullptr;
		std::vector<Choice *> _choices;
		std::string _lastTag;
		std::string _groupName = "Choice";
	};
}

#endif
