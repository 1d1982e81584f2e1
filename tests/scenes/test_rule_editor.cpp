// The rules list, the rule editor and the rule option scenes, clicked
// through the window: what a new rule gets, what a key choice changes,
// which rule a deletion removes, and the refused colour ranges.
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "gui_support.h"
#include "core/data/HasMetadata.h"
#include "core/data/Metadata.h"
#include "core/data/Rule.h"
#include "core/data/TorsionData.h"
#include "scenes/kspace/AddRule.h"
#include "scenes/kspace/RuleOptions.h"
#include "scenes/kspace/RulesMenu.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Modal.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"
#include "toolkit/TickBoxes.h"

namespace
{
// Stands in for a molecule: it ignores the Metadata it is passed and hands out a copy of the fixed
// row it was built with.
struct Row : public HasMetadata
{
	Row(std::string name, KeyValues row) : name(name), row(row) {}
	KeyValues metadata(Metadata *) const override { return row; }
	std::string id() const override { return name; }
	bool displayable() const override { return true; }
	std::string name;
	KeyValues row;
};

// Three molecules: temperatures 100, 150 and 130.5, a text key, one
// ligand.
struct Molecules
{
	Molecules()
	: a("a", {{"temperature", Value("100")}, {"ligand", Value("ATP")},
	          {"site", Value("x")}}),
	  b("b", {{"temperature", Value("150")}, {"site", Value("y")}}),
	  c("c", {{"temperature", Value("130.5")}}), group(0)
	{
		for (Row *r : {&a, &b, &c})
		{
			// The angle list is empty because these tests use the group only for its metadata.
			group.addMetadataArray(r, std::vector<Angular>());
		}
	}
	// The group is given the addresses of these rows, so they are declared before it: members are
	// built in this order and destroyed in reverse, which keeps the rows alive as long as the
	// group.
	Row a, b, c;
	TorsionData group;
};

void collect(Renderable *r, std::vector<Renderable *> &all)
{
	all.push_back(r);
	for (Renderable *o : r->objects())
	{
		collect(o, all);
	}
}

// The buttons of the tag on the current scene, or its dialog.
Button *find_button(const std::string &tag)
{
	Scene *scene = Window::_current;
	std::vector<Renderable *> all;
	// An open dialog hides the rest of the scene from this search, so a button behind it gives
	// null even though it exists. A test must therefore close a dialog before it presses anything
	// on the page.
	if (scene->modal() != nullptr)
	{
		collect(scene->modal(), all);
	}
	else
	{
		for (Renderable *r : scene->objects())
		{
			collect(r, all);
		}
		for (Renderable *r : scene->temps())
		{
			collect(r, all);
		}
	}
	for (Renderable *r : all)
	{
		Button *b = dynamic_cast<Button *>(r);
		// A TickBoxes is itself a Button and may answer to the same tag as one of its options, so
		// it is passed over to reach the option. The first match wins, with objects() searched
		// before temps().
		if (b != nullptr && b->returnTag() == tag &&
		    dynamic_cast<TickBoxes *>(r) == nullptr)
		{
			return b;
		}
	}
	return nullptr;
}

void press(const std::string &tag)
{
	Button *b = find_button(tag);
	// ASSERT leaves only this helper, not the test that called it: a missing button is reported
	// and the test carries on with its next line.
	ASSERT_NE(b, nullptr) << tag;
	// Button and Renderable are separate bases, hence the cross cast. It cannot give null here,
	// since find_button took the button from a list of Renderables.
	glm::ivec2 at = gui::toWindow(dynamic_cast<Renderable *>(b)->centroid());
	gui::pushMouse(SDL_MOUSEMOTION, at.x, at.y);
	gui::pushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y);
	gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y);
	Window::tick();
	Window::tick();
}

// Looks only at temps that are text buttons themselves, without descending, so the result is one
// text for each line of the list, "(+) new rule" included.
std::vector<std::string> line_texts(Scene *scene)
{
	std::vector<std::string> texts;
	for (Renderable *r : scene->temps())
	{
		if (TextButton *t = dynamic_cast<TextButton *>(r))
		{
			texts.push_back(t->text());
		}
	}
	return texts;
}

// Types into the entry the scene's key host holds, then Return.
void type_into(TextEntry *entry, const std::string &text)
{
	entry->click(true);
	// Key 8 is backspace. Eight of them empty the entries used here, whose texts such as "100.00"
	// have six characters; a longer text would need more, or its start would stay in front of what
	// is typed.
	for (size_t i = 0; i < 8; i++)
	{
		entry->keyPressed(8);
	}
	for (char c : text)
	{
		entry->keyPressed(c);
	}
	// Key 13 is Return, which makes the entry hand over its text; before it the rule is not
	// expected to change.
	entry->keyPressed(13);
	Window::tick();
}
}

TEST(RuleEditor, ANewRuleTakesItsKeysRangeAndIsAppendedAsACopy)
{
	// The molecules and the table are declared before any scene, because the scenes work on them
	// through pointers.
	Molecules m;
	Metadata table;
	TestScene *parent = gui::freshScene();
	RulesMenu *menu = new RulesMenu(parent, &table);
	menu->setData(&m.group);
	menu->show();
	Window::tick();
	EXPECT_EQ(menu->title()->text(), "Rule list");
	EXPECT_EQ(line_texts(menu), std::vector<std::string>{"(+) new rule"});

	press("add");
	AddRule *editor = dynamic_cast<AddRule *>(Window::_current);
	ASSERT_NE(editor, nullptr);
	EXPECT_EQ(editor->title()->text(), "Add new rule");
	// This rule belongs to the editor and is not in the ruler until "create" is pressed, so the
	// pointer is not used after that press.
	Rule *rule = editor->object();
	EXPECT_EQ(rule->type, Rule::LineSeries);
	EXPECT_EQ(rule->min, 4.0f);
	EXPECT_EQ(rule->max, 6.8f);
	EXPECT_EQ(rule->metadata, &table);
	EXPECT_EQ(editor->headerButton()->text(), "Choose...");

	// A key with numbers: the range of the molecules' numbers; the header
	// value goes.
	press("vary_colour");
	EXPECT_EQ(rule->type, Rule::VaryColour);
	// Planted so that the clearing can be seen: a header value chosen for one key means nothing
	// for another.
	rule->headervalue = "old";
	// Plays the part of the key chooser, which answers with the key as the tag. The range becomes
	// the smallest and largest of 100, 150 and 130.5.
	editor->sendObject("temperature", nullptr);
	editor->refresh();
	EXPECT_EQ(editor->headerButton()->text(), "temperature");
	EXPECT_EQ(rule->headervalue, "");
	EXPECT_FLOAT_EQ(rule->min, 100);
	EXPECT_FLOAT_EQ(rule->max, 150);

	// The same key again leaves a changed range alone.
	rule->min = 110;
	editor->sendObject("temperature", nullptr);
	editor->refresh();
	EXPECT_FLOAT_EQ(rule->min, 110);

	// A key without numbers keeps the range it had.
	editor->sendObject("site", nullptr);
	editor->refresh();
	EXPECT_EQ(editor->headerButton()->text(), "site");
	EXPECT_FLOAT_EQ(rule->min, 110);
	EXPECT_FLOAT_EQ(rule->max, 150);
	// Coming back from "site" is a change of key, so the range is worked out again and the
	// hand-set 110 is lost. The line in the menu therefore reads from 100.0, not 110.0.
	editor->sendObject("temperature", nullptr);
	editor->refresh();

	press("create");
	ASSERT_EQ(Window::_current, menu);
	ASSERT_EQ(table.ruler().rules().size(), 1u);
	EXPECT_EQ(table.ruler().rules()[0].header, "temperature");
	EXPECT_EQ(line_texts(menu), (std::vector<std::string>{
	    "(+) new rule", "Vary colour on temperature from 100.0 to 150.0"}));

	// Cancel discards a new rule.
	press("add");
	press("cancel");
	EXPECT_EQ(Window::_current, menu);
	EXPECT_EQ(table.ruler().rules().size(), 1u);
	press("back");
	EXPECT_EQ(Window::_current, parent);
	Window::tick();
	// The table outlives the menu, so its ruler must not keep pointing at a responder that has
	// gone.
	EXPECT_EQ(table.ruler().responder(), nullptr);
}

TEST(RuleEditor, DeleteRemovesOnlyTheFirstLikeRuleAndEditsActInPlace)
{
	Molecules m;
	Metadata table;
	Rule icon(Rule::ChangeIcon);
	icon.header = "ligand";
	icon.metadata = &table;
	Rule colour(Rule::VaryColour);
	colour.header = "temperature";
	colour.metadata = &table;
	// The same icon rule goes in twice, around the colour rule, so that deleting by likeness and
	// deleting by position can be told apart.
	table.ruler().addRule(icon);
	table.ruler().addRule(colour);
	table.ruler().addRule(icon);

	TestScene *parent = gui::freshScene();
	RulesMenu *menu = new RulesMenu(parent, &table);
	menu->setData(&m.group);
	menu->show();
	Window::tick();
	// Three rules and the "(+) new rule" line.
	EXPECT_EQ(line_texts(menu).size(), 4u);

	// The third line edits the last icon rule; a change acts at once.
	press("rule_2");
	AddRule *editor = dynamic_cast<AddRule *>(Window::_current);
	ASSERT_NE(editor, nullptr);
	EXPECT_EQ(editor->title()->text(), "Edit rule");
	// The same address, not merely an equal rule: the editor works on the ruler's own element.
	// Adding or removing rules may move the elements, so such a pointer is good only while the
	// list is unchanged.
	EXPECT_EQ(editor->object(), &table.ruler().rules()[2]);
	press("options");
	ChangeIconOptions *options = dynamic_cast<ChangeIconOptions *>(
	    Window::_current);
	ASSERT_NE(options, nullptr);
	EXPECT_EQ(options->title()->text(), "Change icon options (ligand)");
	EXPECT_TRUE(options->choice()->isTicked("assigned"));
	EXPECT_EQ(options->valueButton()->text(), "Choose...");
	// Besides showing that an edit acts at once, this makes the third rule differ from the first,
	// so the survivor can be recognised after the deletion.
	press("pt_5");
	EXPECT_EQ(table.ruler().rules()[2].point_type, 5);
	// One step from the options to the editor, the next from the editor to the list.
	press("back");
	press("back");
	EXPECT_EQ(Window::_current, menu);

	// Deleting the (unchanged) first one asks, then removes it alone.
	press("rule_0");
	press("delete");
	ASSERT_NE(Window::_current->modal(), nullptr);
	press("yes");
	EXPECT_EQ(Window::_current, menu);
	ASSERT_EQ(table.ruler().rules().size(), 2u);
	// The colour rule has moved up to index 0, and the icon rule with point type 5 follows it, so
	// the untouched icon rule was the one removed.
	EXPECT_EQ(table.ruler().rules()[0].type, Rule::VaryColour);
	EXPECT_EQ(table.ruler().rules()[1].point_type, 5);
	EXPECT_EQ(line_texts(menu).size(), 3u);
	press("back");
	Window::tick();

	// A form's own rule, like one of the ruler's but not it: no delete, and
	// the ruler's rule stays.
	Rule own = table.ruler().rules()[0];
	AddRule *form = new AddRule(parent, &own, &table);
	form->show();
	Window::tick();
	EXPECT_EQ(find_button("delete"), nullptr);
	// There is no delete button to press, so the confirmed deletion is sent directly; it too must
	// leave both rules in place.
	form->buttonPressed("yes_delete", nullptr);
	EXPECT_EQ(table.ruler().rules().size(), 2u);
	press("back");
	Window::tick();
}

TEST(RuleOptions, IconsWithoutAKeyLabelsUntickedAndRefusedColourRanges)
{
	Molecules m;
	TestScene *parent = gui::freshScene();

	Rule icon(Rule::ChangeIcon);
	// Starts from the state that makes no sense without a key: with no header there is no value to
	// compare with, so opening the options must set the rule back to assigned.
	icon.assigned = false;
	ChangeIconOptions *options = new ChangeIconOptions(parent, icon);
	options->setData(nullptr, &m.group);
	options->show();
	Window::tick();
	EXPECT_EQ(options->title()->text(), "Change icon options");
	EXPECT_EQ(options->valueButton()->text(), "(no header assigned)");
	EXPECT_TRUE(options->valueButton()->isInert());
	EXPECT_TRUE(options->choice()->isTicked("assigned"));
	EXPECT_TRUE(icon.assigned);
	press("back");

	// A chosen value keeps "when value is:" ticked on reopening.
	icon.header = "ligand";
	options = new ChangeIconOptions(parent, icon);
	options->setData(nullptr, &m.group);
	options->show();
	Window::tick();
	press("header_value");
	press("?ATP");
	EXPECT_EQ(Window::_current, options);
	EXPECT_EQ(icon.headervalue, "ATP");
	EXPECT_FALSE(icon.assigned);
	EXPECT_TRUE(options->choice()->isTicked("equivalent"));
	EXPECT_EQ(options->valueButton()->text(), "ATP");
	press("back");
	// No data is set this time: the ticked box and the value must come from the rule alone.
	options = new ChangeIconOptions(parent, icon);
	options->show();
	Window::tick();
	EXPECT_TRUE(options->choice()->isTicked("equivalent"));
	EXPECT_EQ(icon.headervalue, "ATP");
	// Going back to "assigned" also clears the value, so the rule cannot hold a leftover "ATP"
	// beside assigned being true.
	press("assigned");
	EXPECT_TRUE(icon.assigned);
	EXPECT_EQ(icon.headervalue, "");
	press("back");

	// Labels: nothing ticked at first, whatever the rule holds.
	Rule line(Rule::LineSeries);
	// 3 is the value that "both" writes further down, yet no box may be ticked for it on opening.
	line.label = 3;
	LineSeriesOptions *labels = new LineSeriesOptions(parent, line);
	labels->show();
	Window::tick();
	EXPECT_EQ(labels->title()->text(), "Line series options");
	for (const char *tag : {"start", "end", "both", "none"})
	{
		const TickBoxes *boxes = nullptr;
		for (Renderable *r : labels->objects())
		{
			// Keeps the first tick boxes found among the scene's objects and ignores later ones.
			boxes = boxes ? boxes : dynamic_cast<TickBoxes *>(r);
		}
		ASSERT_NE(boxes, nullptr);
		EXPECT_FALSE(const_cast<TickBoxes *>(boxes)->isTicked(tag)) << tag;
	}
	// Each press replaces the label: start is 1, end is 2, both is 3 and none is 0. Since "none"
	// follows "start", 0 has to be written over a 1.
	for (auto pair : std::vector<std::pair<std::string, int>>{
	         {"end", 2}, {"start", 1}, {"none", 0}, {"both", 3}})
	{
		press(pair.first);
		EXPECT_EQ(line.label, pair.second) << pair.first;
	}
	press("back");

	// Colour range: shown with two decimals; min at or above max refused.
	Rule colour(Rule::VaryColour);
	colour.min = 100;
	colour.max = 150;
	VaryColourOptions *range = new VaryColourOptions(parent, colour);
	range->show();
	Window::tick();
	EXPECT_EQ(range->minEntry()->text(), "100.00");
	EXPECT_EQ(range->maxEntry()->text(), "150.00");
	struct Case
	{
		TextEntry *entry;
		const char *typed;
		float min, max;
		bool refused;
	};
	// The cases share one rule and run in this order, each starting from the range the last one
	// left. 120.5 is accepted as below 150; then 150 is refused as equal to the maximum, and -3 as
	// a maximum below 120.5; 200 is accepted.
	for (const Case &c : std::vector<Case>{
	         {range->minEntry(), "120.5", 120.5f, 150, false},
	         {range->minEntry(), "150", 120.5f, 150, true},
	         {range->maxEntry(), "-3", 120.5f, 150, true},
	         {range->maxEntry(), "200", 120.5f, 200, false}})
	{
		type_into(c.entry, c.typed);
		EXPECT_FLOAT_EQ(colour.min, c.min) << c.typed;
		EXPECT_FLOAT_EQ(colour.max, c.max) << c.typed;
		EXPECT_EQ(range->modal() != nullptr, c.refused) << c.typed;
		if (range->modal() != nullptr)
		{
			// After a refusal the minimum entry shows the value still in force, whichever entry
			// was typed into. The dialog has to go before the next case, which would otherwise
			// find it still open.
			EXPECT_EQ(range->minEntry()->text(), "120.50");
			range->removeModal();
			Window::tick();
		}
	}
	press("back");
	Window::tick();
}
