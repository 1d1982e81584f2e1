// Edges of the project scenes the end-to-end roads do not reach: a FASTA
// file without records, a FASTA view without choosing, atom picking from
// a sequence, the options' second click, the file list's folders and
// files that open nothing, and a file list opened again.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gui_support.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/entities/TorsionRef.h"
#include "core/files/Environment.h"
#include "core/files/FileManager.h"
#include "scenes/FastaView.h"
#include "scenes/FileView.h"
#include "scenes/GlobalOptions.h"
#include "scenes/PickAtomFromSequence.h"
#include "toolkit/Library.h"
#include "toolkit/Menu.h"
#include "toolkit/TextButton.h"
#include "toolkit/TickBoxes.h"

namespace
{
	// mkdtemp fills in the six X's of the array itself, so the template has to be a writable local
	// and not a literal. The returned string is a copy that outlives the array, and each test
	// removes its folder on its last line.
	std::string scratchFolder()
	{
		char tmpl[] = "/tmp/kelvo_project_scenes_XXXXXX";
		return mkdtemp(tmpl);
	}

	// Tags of the buttons on a scene's page, depth first.
	void collectTags(Renderable *r, std::vector<std::string> &tags)
	{
		// A button is noted before its children are visited, so the tags come out parent first,
		// and a button nested inside another is listed as well.
		if (Button *b = dynamic_cast<Button *>(r))
		{
			tags.push_back(b->returnTag());
		}
		for (Renderable *child : r->objects())
		{
			collectTags(child, tags);
		}
	}

	// Walks only the scene's temps, so buttons held in its objects() are not listed.
	std::vector<std::string> pageTags(Scene *scene)
	{
		std::vector<std::string> tags;
		for (Renderable *r : scene->temps())
		{
			collectTags(r, tags);
		}
		return tags;
	}

	// What the back buffer shows, bottom row first.
	std::vector<unsigned char> shownPixels()
	{
		// Four bytes a pixel, with the cast first so that the product is computed as size_t. RGBA
		// rows are always a multiple of four bytes long, so GL's default pack alignment adds no
		// padding that would overrun the buffer.
		std::vector<unsigned char> px((size_t)Window::_width * Window::_height * 4);
		// Framebuffer 0 is the window itself. The back buffer is only defined until the next swap,
		// so callers draw and read with no tick in between.
		glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
		glReadBuffer(GL_BACK);
		glReadPixels(0, 0, Window::_width, Window::_height, GL_RGBA,
		             GL_UNSIGNED_BYTE, px.data());
		return px;
	}

	// rfind with position 0 can match only at the start: "choose_a" gives 0 for "choose_", while a
	// tag with the prefix further in gives npos. An empty list gives false.
	bool hasPrefix(const std::vector<std::string> &tags, const std::string &p)
	{
		for (const std::string &t : tags)
		{
			if (t.rfind(p, 0) == 0)
			{
				return true;
			}
		}
		return false;
	}

	// Writes to a log shared by several listeners, so that the order in which they are told can be
	// checked as well as the content. The log is borrowed and must outlive the responder.
	struct Picks : public Responder<PickAtomFromSequence>
	{
		explicit Picks(std::vector<std::string> *log, std::string who)
		: _log(log), _who(who) {}

		virtual void sendObject(std::string tag, void *object)
		{
			// The cast is unchecked: it holds only because the picker sends a PickedAtom with this
			// message.
			PickedAtom *picked = static_cast<PickedAtom *>(object);
			_log->push_back(_who + " " + tag + " " + picked->atomName);
			// Keeps the residue pointer, not the PickedAtom, so nothing here depends on that
			// object after the call.
			residue = picked->residue;
		}

		Residue *residue = nullptr;
		std::vector<std::string> *_log;
		std::string _who;
	};

	TorsionRef named(const std::string &desc)
	{
		TorsionRef ref;
		ref.setDesc(desc);
		return ref;
	}
}

TEST(FastaView, AFileWithoutRecordsListsNothingAndNoChoosingMeansNoArrows)
{
	std::string dir = scratchFolder();
	std::ofstream(dir + "/empty.fasta") << "\n\n";
	// The records are written b first, while the cases expect {"a", "b"}: the view lists names
	// sorted, not in file order.
	std::ofstream(dir + "/two.fasta") << ">b\nMKV\n>a\nKVFGRC\n";

	struct Case
	{
		std::string file;
		bool choosable;
		std::vector<std::string> names;
	} cases[] = {
		{dir + "/empty.fasta", true, {}},
		{dir + "/two.fasta", false, {"a", "b"}},
		{dir + "/two.fasta", true, {"a", "b"}},
	};
	for (const Case &c : cases)
	{
		TestScene *parent = gui::freshScene();
		FastaView *view = new FastaView(parent, c.file, c.choosable);
		view->show();
		Window::tick();
		EXPECT_EQ(view->title()->text(), "Fasta file: " + c.file);
		EXPECT_EQ(view->names(), c.names) << c.file;
		std::vector<std::string> tags = pageTags(view);
		// Choose buttons need both a choosable view and at least one record. Over the three cases
		// this gives false (no names), false (not choosable) and true.
		EXPECT_EQ(hasPrefix(tags, "choose_"), c.choosable && !c.names.empty());
		// Sequence buttons depend on the records alone, so the second case has them although it
		// has no choose buttons.
		EXPECT_EQ(hasPrefix(tags, "sequence_"), !c.names.empty());
		view->back(0);
		Window::tick();
	}
	system(("rm -rf " + dir).c_str());
}

TEST(FastaView, AFileThatIsNotFastaIsRefusedWithItsName)
{
	std::string dir = scratchFolder();
	// Residue letters stand before the first ">" line, so they belong to no record.
	std::ofstream(dir + "/bad.fasta") << "MKVL\n>late\nKV\n";
	TestScene *parent = gui::freshScene();
	try
	{
		// The view is built on the stack because its constructor is what throws: no object comes
		// into being, and there is nothing to show or leave.
		FastaView view(parent, dir + "/bad.fasta", true);
		ADD_FAILURE() << "no error";
	}
	catch (const std::runtime_error &err)
	{
		EXPECT_NE(std::string(err.what()).find("bad.fasta"), std::string::npos);
	}
	system(("rm -rf " + dir).c_str());
}

TEST(PickAtomFromSequence, OffersHeavyAtomNamesSortedAndTellsEveryListener)
{
	Sequence seq("MK", 0);
	Residue *met = seq.residue(0, 0);
	Residue *lys = seq.residue(0, 1);
	ASSERT_NE(met, nullptr);
	// Together the three torsions name N, CA, CB, CG, SD, HA and HB2, several of them more than
	// once. The menu must list each name once, drop the two hydrogens and sort the rest, giving
	// CA, CB, CG, N, SD.
	met->addTorsionRef(named("N-CA-CB-CG"));
	met->addTorsionRef(named("CA-CB-CG-SD"));
	met->addTorsionRef(named("HA-CA-CB-HB2"));

	TestScene *parent = gui::freshScene();
	PickAtomFromSequence *picker = new PickAtomFromSequence(parent, &seq);
	std::vector<std::string> log;
	Picks first(&log, "first"), second(&log, "second");
	picker->setResponder(&first);
	picker->setResponder(&second);
	// Registering the first listener again must neither add a second call nor move it behind the
	// second: the log below holds one entry for each, first before second.
	picker->setResponder(&first);
	picker->show();
	Window::tick();

	// Residue buttons can be clicked here.
	TextButton *button = nullptr;
	for (Renderable *r : picker->temps())
	{
		for (Renderable *part : r->objects())
		{
			TextButton *b = dynamic_cast<TextButton *>(part);
			// The residue buttons share the tag "residue", so the object a button carries is what
			// tells methionine's from lysine's.
			if (b && b->returnTag() == "residue" && b->returnObject() == met)
			{
				button = b;
			}
		}
	}
	ASSERT_NE(button, nullptr);
	EXPECT_FALSE(button->isInert());

	picker->handleResidue(button, met);
	Menu *menu = dynamic_cast<Menu *>(picker->modal());
	ASSERT_NE(menu, nullptr);
	std::vector<std::string> names;
	for (TextButton *b : menu->options())
	{
		names.push_back(b->text());
	}
	EXPECT_EQ(names, (std::vector<std::string>{"CA", "CB", "CG", "N", "SD"}));
	// The open menu is taken away first, so that the modal read next can only be the one made for
	// lysine.
	picker->removeModal();

	// A residue without torsions offers nothing.
	picker->handleResidue(button, lys);
	menu = dynamic_cast<Menu *>(picker->modal());
	ASSERT_NE(menu, nullptr);
	EXPECT_TRUE(menu->options().empty());
	picker->removeModal();

	// The text after "atomname_" is what the listeners receive as the atom name. The name is not
	// checked against the open menu: SD belongs to methionine, yet the residue sent is lysine, the
	// last one handed to handleResidue.
	picker->buttonPressed("atomname_SD", nullptr);
	EXPECT_EQ(log, (std::vector<std::string>{"first picked_atom SD",
	                                         "second picked_atom SD"}));
	EXPECT_EQ(first.residue, lys) << "the residue whose menu opened last";
	// Leaving is only marked by the press; the parent is checked as the current scene after the
	// next tick.
	EXPECT_TRUE(picker->leaving());
	Window::tick();
	EXPECT_EQ(Window::_current, parent);
}

TEST(GlobalOptions, ClickingTheTickedOptionKeepsItsLookButUnticksIt)
{
	TestScene *parent = gui::freshScene();
	GlobalOptions *options = new GlobalOptions(parent);
	options->show();
	Window::tick();
	// The rest of the test means something only if paper is ticked to begin with, hence the
	// assertion.
	ASSERT_TRUE(options->choices()->isTicked("bg_paper"));
	// A second click unticks the option without ticking another. The background and shading live
	// outside the scene and keep their paper values, so the boxes and the look may disagree
	// afterwards.
	options->choices()->buttonPressed("bg_paper", nullptr);
	EXPECT_FALSE(options->choices()->isTicked("bg_paper"));
	EXPECT_FALSE(options->choices()->isTicked("bg_white"));
	EXPECT_EQ(Scene::_defaultBg, "assets/images/paper.jpg");
	EXPECT_EQ(Environment::environment().shadingImage,
	          "assets/images/pencil_shading.png");
	options->back(0);
	Window::tick();
}

TEST(FileView, FoldersAreDimmedAndInertAndAFastaFileOpensNothing)
{
	std::string dir = scratchFolder();
	mkdir((dir + "/folder").c_str(), 0755);
	std::ofstream(dir + "/seqs.fasta") << ">a\nMKV\n";
	// The file manager belongs to the shared environment, so whatever is accepted here would show
	// up in later tests if it were not cleared at the end.
	FileManager *files = Environment::environment().fileManager();
	files->acceptFile(dir + "/folder");
	files->acceptFile(dir + "/seqs.fasta");

	TestScene *parent = gui::freshScene();
	// A chooser without a responder is a browser.
	FileView *view = new FileView(parent, nullptr, true);
	view->show();
	Window::tick();
	TextButton *folder = nullptr, *fasta = nullptr;
	for (Renderable *r : view->temps())
	{
		FileLine *line = dynamic_cast<FileLine *>(r);
		if (line == nullptr)
		{
			continue;
		}
		// The first child of a line is its button. Every line that is not the folder counts as the
		// FASTA file, which works because only these two paths were accepted.
		TextButton *b = dynamic_cast<TextButton *>(line->objects()[0]);
		(line->filename() == dir + "/folder" ? folder : fasta) = b;
	}
	ASSERT_NE(folder, nullptr);
	ASSERT_NE(fasta, nullptr);
	EXPECT_TRUE(folder->isInert());
	EXPECT_EQ(folder->text(), "folder");

	// The press is sent straight to the view with the tag a file line would give. Afterwards
	// neither a new scene nor a dialog may be there.
	view->buttonPressed("file_" + dir + "/seqs.fasta", fasta);
	Window::tick();
	EXPECT_EQ(Window::_current, view);
	EXPECT_EQ(view->modal(), nullptr);
	EXPECT_TRUE(view->looksDone(5000));
	view->back(0);
	Window::tick();
	Environment::environment().clear();
	system(("rm -rf " + dir).c_str());
}

// The title and pictures the first file list loaded stay for the next: it
// finds them, and draws its page, arrow and icons just as the first did.
TEST(FileView, OpenedAgainDrawsAsTheFirstDid)
{
	std::string dir = scratchFolder();
	FileManager *files = Environment::environment().fileManager();
	for (int i = 0; i < 10; i++)
	{
		std::string name = dir + "/notes_" + std::to_string(i) + ".csv";
		std::ofstream(name) << "model,resolution\n1ubi,1.8\n";
		files->acceptFile(name);
	}
	Library *lib = Library::getLibrary();
	// Drops the textures kept from earlier tests, so that round 0 has to load them and round 1 is
	// the one that finds them.
	lib->dropKept();

	TestScene *parent = gui::freshScene();
	std::vector<std::vector<unsigned char>> shown;
	for (int round = 0; round < 2; round++)
	{
		FileView *view = new FileView(parent);
		view->show();
		// Capturing before the looks are done could compare a page with icons to one without, so
		// the round stops here if they do not finish.
		ASSERT_TRUE(view->looksDone(5000));
		// The page is built again with the icons the looks found.
		Window::tick();
		gui::drawNow();
		shown.push_back(shownPixels());
		// Two frames without a title would also be equal, so the comparison after the loop needs
		// this proof that something was drawn there.
		EXPECT_GT(gui::inkPixels(0, 0, Window::_width, Window::_height / 5), 500)
		    << "no title in round " << round;
		view->back(0);
		Window::tick();

		// hasTexture sets the id, and dropTexture gives back the use taken by the lookup. Without
		// that drop the count would grow and round 1 would not see 2 again; a use left behind by
		// the closed view would show up the same way.
		unsigned int id = 0;
		for (const char *key : {"_thick__Kelvo file system",
		                        "assets/images/refresh.png",
		                        "assets/images/metadata.png",
		                        "assets/images/arrow.png"})
		{
			EXPECT_TRUE(lib->hasTexture(key, id)) << key;
			EXPECT_EQ(lib->textureCount(id), 2) << key;
			lib->dropTexture(id);
		}
	}
	// The frames are compared byte for byte, so one differing pixel fails the test.
	EXPECT_TRUE(shown[0] == shown[1]);
	Environment::environment().clear();
	system(("rm -rf " + dir).c_str());
}
