// drovenel's ribbon follows the atoms named "CA" or "P" whatever backbone
// class a dictionary gave them; kelvo's follows the class once it is set.
#include <gtest/gtest.h>

#include "core/atoms/Atom.h"
#include "display/GuiRibbon.h"
#include "earlier/edition.h"

TEST(DrovenelRibbon, FollowsCAAndPByNameAlone)
{
	struct Case
	{
		const char *name;
		BackboneType type;
		bool current;
		bool earlier;
	};
	const Case cases[] = {
		{"CA", BackboneType::Reporter, true, true},
		{"CA", BackboneType::Unassigned, true, true},
		{"CA", BackboneType::Side, false, true},
		{"P", BackboneType::Main, false, true},
		{"P", BackboneType::Unassigned, true, true},
		{"C4'", BackboneType::Reporter, true, false},
		{"CB", BackboneType::Unassigned, false, false},
	};
	remove_earlier_edition();
	for (bool earlier : {false, true})
	{
		if (earlier)
		{
			install_earlier_edition();
		}
		for (const Case &c : cases)
		{
			Atom atom;
			atom.setAtomName(c.name);
			atom.setBackboneType(c.type);
			EXPECT_EQ(GuiRibbon::acceptableAtom(&atom), earlier ? c.earlier : c.current)
			    << c.name << " " << (int)c.type << (earlier ? " drovenel" : " kelvo");
		}
	}
	remove_earlier_edition();
	Atom side;
	side.setAtomName("CA");
	side.setBackboneType(BackboneType::Side);
	EXPECT_FALSE(GuiRibbon::acceptableAtom(&side)) << "kelvo's form is back";
}
