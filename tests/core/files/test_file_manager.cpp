/*
 * Exercises the file list and what hangs on it: accepting and filtering names, loading by pattern,
 * purging files that have vanished, resolving names and storing downloads. Each test works in a
 * project directory of its own with real files, because the manager checks the disk. Several tests
 * delete a file after it was listed, to see that models and entities follow the list and that the
 * user is told.
 */
#include "environment_fixtures.h"

#include "core/entities/PolymerEntity.h"

TEST(FileManager, ListsNewestFirstAndOnlyExistingFilesOnce)
{
	Project project("list");
	// The files must exist first, since acceptFile refuses a name it cannot find.
	for (const char *n : {"a.pdb", "b.pdb", "c.pdb", "d.pdb"})
	{
		write_text(n, "HEADER\n");
	}
	FileManager &fm = Project::files();
	EXPECT_TRUE(fm.acceptFile("a.pdb"));
	EXPECT_TRUE(fm.acceptFile("b.pdb"));
	EXPECT_TRUE(fm.acceptFile("c.pdb"));
	fm.setFilterType(File::Nothing);
	EXPECT_EQ(fm.filteredList(), (std::vector<std::string>{"c.pdb", "b.pdb", "a.pdb"}));
	// Setting the filter lists the files newest first, but one accepted afterwards is appended, so
	// d.pdb comes last and not first.
	fm.acceptFile("d.pdb");
	EXPECT_EQ(fm.filteredList(),
	          (std::vector<std::string>{"c.pdb", "b.pdb", "a.pdb", "d.pdb"}));
	EXPECT_FALSE(fm.acceptFile("a.pdb"));
	EXPECT_FALSE(fm.acceptFile(""));
	EXPECT_FALSE(fm.acceptFile("missing.pdb"));
	// With the second argument true a name already listed is taken again, which makes the total a,
	// b, c, d and a second a: 5.
	EXPECT_TRUE(fm.acceptFile("a.pdb", true));
	EXPECT_EQ(fm.fileList().size(), 5u);
}

TEST(FileManager, NamesWithSpacesGlobsAndVanishedFilesAreEachReported)
{
	Project project("names");
	write_text("my model.pdb", read_text(deposit_file("1hpv.pdb")));
	FileManager &fm = Project::files();
	{
		Captured out;
		EXPECT_EQ(fm.loadGlob("*.xyz"), 0);
		EXPECT_TRUE(out.has("No files match *.xyz"));
	}
	EXPECT_EQ(fm.loadGlobFiles(), 1);
	EXPECT_TRUE(fm.hasFile("my model.pdb"));
	{
		Captured out;
		EXPECT_FALSE(fm.loadFile("other model.pdb"));
		EXPECT_TRUE(out.has("File not found/accessible: other model.pdb"));
	}

	// Listed, then gone before automatic modelling reads it: reported, and
	// no half-made model stays.
	project.add("1ubi.pdb");
	// The name stays in the list, so autoModel still tries to read it.
	unlink("1ubi.pdb");
	Captured out;
	Environment::autoModel();
	EXPECT_TRUE(out.has(" - skipping.")) << out.str();
	EXPECT_EQ(Project::models().model("1ubi"), nullptr);
	// One unreadable file must not stop the others from being modelled.
	EXPECT_NE(Project::models().model("my model"), nullptr);
}

TEST(FileManager, PurgingAVanishedFileRemovesItsModelFromTheEntitiesToo)
{
	Project project("purge");
	PolymerEntity *hiv = project.entity("HIV protease",
	                                    seqres_letters("1hpv.pdb", "A"));
	project.add("1hpv.pdb");
	{
		Captured quiet;
		Environment::autoModel();
	}
	// Two chains of this model match the entity; without this check the zero further down could
	// pass for a model that was never linked.
	ASSERT_EQ(hiv->instanceCount(), 2u);
	unlink("1hpv.pdb");

	Captured out;
	// With false this is a trial run: it returns the 1 missing file but deletes nothing, and the
	// name stays listed.
	EXPECT_EQ(Project::files().unloadMissingFiles(false), 1);
	EXPECT_TRUE(out.has("Deleted 0 files"));
	EXPECT_TRUE(Project::files().hasFile("1hpv.pdb"));

	// With true the file and its model are dropped, and the result counts the missing files still
	// listed, now 0.
	EXPECT_EQ(Project::files().unloadMissingFiles(true), 0);
	EXPECT_TRUE(out.has("Purging model 1hpv: its file 1hpv.pdb has gone"));
	EXPECT_TRUE(out.has("Deleted 1 files"));
	EXPECT_EQ(Project::models().model("1hpv"), nullptr);
	// The entity itself outlives the purge; only its instances go, so the pointer taken earlier
	// can still be used.
	EXPECT_EQ(hiv->instanceCount(), 0u);
	EXPECT_FALSE(Project::files().hasFile("1hpv.pdb"));
}

TEST(FileManager, ResolvesNamesAndStoresDownloadsUnderSafeNames)
{
	Project project("resolve");
	ASSERT_EQ(system("mkdir -p data && echo x > data/only.pdb && echo x > here.pdb"
	                 " && echo x > data/here.pdb"), 0);
	// here.pdb exists in both places and only.pdb just in data, so the results show the order of
	// search: current directory, data directory, then the installed path, which is returned even
	// when nothing is there.
	FileManager::_dataDir = "data";
	std::string a = "only.pdb", b = "here.pdb", c = "nowhere.pdb";
	FileManager::correctFilename(a);
	FileManager::correctFilename(b);
	FileManager::correctFilename(c);
	// The directory is static and shared, so it is reset before the checks and later tests do not
	// inherit it.
	FileManager::_dataDir.clear();
	EXPECT_EQ(a, "data/only.pdb");
	EXPECT_EQ(b, "here.pdb");
	EXPECT_EQ(c, "/usr/local/share/drovenel/nowhere.pdb");

	std::string good = "https://host/db/1ABC/1abc_final.pdb";
	std::string bad = "https://host/db/../x/y_final.pdb";
	Captured out;
	FileManager::acceptDownload(&good, "HEADER    TEST\n");
	FileManager::acceptDownload(&bad, "HEADER    TEST\n");
	// The address is acceptable but the body is a web page, so the content alone causes the
	// refusal.
	FileManager::acceptDownload(&good, "<html>error</html>");
	EXPECT_EQ(read_text("1abc.pdb"), "HEADER    TEST\n");
	EXPECT_TRUE(out.has("Skipping " + bad));
	EXPECT_TRUE(out.has("Skipping " + good));
	EXPECT_TRUE(Project::files().hasFile("1abc.pdb"));
	// A second download under a stored name is reported and dropped; the first text must survive.
	FileManager::acceptDownload(&good, "HEADER    OTHER\n");
	EXPECT_TRUE(out.has("filename 1abc.pdb already exists"));
	EXPECT_EQ(read_text("1abc.pdb"), "HEADER    TEST\n");
}
