/*
 * Turns the change-icon rules it has been given into a column of icons and texts, and a click on a
 * rule's text into a menu that answers to the scene. Rules are gathered by addRule first;
 * makePoints then rebuilds the rows from that list, hanging the texts under one box so that a
 * rebuild drops them together. The rule itself travels as the return object, from the row's text
 * to the menu.
 */
#include "scenes/kspace/IconLegend.h"

#include "core/data/Rule.h"
#include "toolkit/Box.h"
#include "toolkit/Menu.h"
#include "toolkit/Scene.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/Window.h"

namespace
{
	// Where the first row sits, as a fraction of the window.
	const float legend_left = 0.8f;
	const float legend_top = 0.35f;
}

IconLegend::IconLegend(Scene *scene) : _scene(scene)
{
	setName("IconLegend");
}

void IconLegend::addRule(const Rule *rule)
{
	_rules.push_back(rule);
}

void IconLegend::makePoints()
{
	{
		std::lock_guard<std::mutex> lock(_vertexMutex);
		_vertices.clear();
		_indices.clear();
	}
	if (_box != nullptr)
	{
		removeObject(_box);
		Window::setDelete(_box);
		_box = nullptr;
	}
	_box = new Box();
	addObject(_box);

	// Texts are placed in window fractions from the top left, icons in coordinates from -1 to 1
	// with y upwards: (0.8, 0.35) becomes (0.6, 0.3). A row step of 0.05 for the text is therefore
	// 0.1 for the icon.
	glm::vec3 origin(2 * legend_left - 1, 1 - 2 * legend_top, 0);
	int k = 0;
	for (const Rule *rule : _rules)
	{
		if (rule->type != Rule::ChangeIcon)
		{
			continue;
		}
		addPoint(origin + glm::vec3(0, -0.1f * k, 0), rule->point_type);
		TextButton *title = new TextButton(rule->exactDesc(), this);
		title->setReturnTag("title");
		title->setReturnObject(const_cast<Rule *>(rule));
		title->resize(0.5);
		title->setLeft(legend_left + 0.02, legend_top + 0.05 * k);
		_box->addObject(title);
		k++;
	}
	if (k > 0)
	{
		addPoint(origin + glm::vec3(0, -0.1f * k, 0), 0);
		Text *other = new Text("other", Font::Thin);
		other->resize(0.5);
		other->setLeft(legend_left + 0.02, legend_top + 0.05 * k);
		_box->addObject(other);
	}
	setDisabled(k == 0);
}

std::vector<std::string> IconLegend::rowTexts() const
{
	std::vector<std::string> texts;
	if (_box == nullptr)
	{
		return texts;
	}
	for (Renderable *r : _box->objects())
	{
		if (Text *t = dynamic_cast<Text *>(r))
		{
			texts.push_back(t->text());
		}
	}
	return texts;
}

void IconLegend::buttonPressed(std::string tag, Button *button)
{
	if (tag != "title" || _scene == nullptr || button == nullptr)
	{
		return;
	}
	Menu *menu = new Menu(_scene, _scene, "");
	menu->setReturnObject(button->returnObject());
	menu->addOption("choose group", "choose_group");
	menu->addOption("choose inverse", "choose_inverse");
	menu->addOption("separate average", "separate_average");
	menu->setup(dynamic_cast<Renderable *>(button), 1);
	_scene->setModal(menu);
}
