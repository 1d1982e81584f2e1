/*
 * Starts the loop builder and turns its notices into drawings and saved clusterings. A prepared
 * loop replaces the polymer in the view; a batch of non-clashing conformers passes from
 * sendObject() to prepareConformerCluster() on the clustering thread and then to saveCluster() as
 * a main thread job. Torsions are handled batch by batch, while _metadata gathers its rows over
 * all batches.
 */
#include "scenes/LoopyDisplay.h"

#include "core/atoms/AtomGroup.h"
#include "core/data/TorsionData.h"
#include "core/entities/Entity.h"
#include "core/entities/Polymer.h"
#include "core/utils/Line.h"
#include "display/DisplayUnit.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "scenes/kspace/KelvoSpaceItem.h"
#include "toolkit/BadChoice.h"
#include "toolkit/TextButton.h"

#include <stdexcept>

LoopyDisplay::LoopyDisplay(Scene *parent, Polymer *const &polymer)
: Scene(parent), Mouse2D(parent), Display(parent), _polymer(polymer)
{
	_loopy.reset(new Loopy(polymer));
	_polymer->load();
	// Records that load() has been called, so that the destructor balances it with one unload().
	_loaded = true;
	_loopy->setResponder(this);
}

LoopyDisplay::~LoopyDisplay()
{
	// The builder stops after its attempt in progress; neither thread
	// outlives what it uses.
	_loopy->stop();
	// The builder is joined first because its notices start clustering threads; once it has ended,
	// _clusterThread can no longer be replaced.
	if (_loopThread.joinable())
	{
		_loopThread.join();
	}
	if (_clusterThread.joinable())
	{
		_clusterThread.join();
	}
	_loopy->removeResponder(this);
	detachFromSenders();
	// Queued jobs hold a pointer to this scene, so they are dropped once neither thread can add
	// more.
	dropJobs();
	// The drawings watch the builder's atoms: they go first.
	stopGui();
	_loopy.reset();
	if (_loaded)
	{
		_polymer->unload();
	}
}

// Makes the polymer's id usable as a plain file name in the working folder: "A/1" becomes
// "A_1_loop_torsions.csv", and ".x" becomes "_.x_loop_torsions.csv". An empty id gets the
// underscore too.
std::string LoopyDisplay::csvName() const
{
	std::string name = _polymer->id();
	for (char &c : name)
	{
		if (c == '/' || c == '\\' || c == '\0')
		{
			c = '_';
		}
	}
	if (name.empty() || name[0] == '.')
	{
		name = "_" + name;
	}
	return name + "_loop_torsions.csv";
}

void LoopyDisplay::setup()
{
	DisplayUnit *unit = new DisplayUnit();
	unit->display = this;
	unit->loadAtoms(_polymer->currentAtoms(), _polymer->entity());
	unit->displayAtoms(false, false);
	addDisplayUnit(unit);

	Display::setup();

	TextButton *build = new TextButton("Begin build loop", this, false, Font::Thin);
	build->setReturnTag("looping");
	build->resize(0.8);
	build->setCentre(0.5, 0.85);
	addObject(build);

	TextButton *clusters = new TextButton("See clusters", this, false, Font::Thin);
	clusters->setReturnTag("clusters");
	clusters->resize(0.8);
	clusters->setCentre(0.9, 0.05);
	addObject(clusters);
}

void LoopyDisplay::buttonPressed(std::string tag, Button *button)
{
	if (tag == "looping")
	{
		// One builder thread at a time, and none without a loop.
		if (!_loopy->loops().empty() && !_loopThread.joinable())
		{
			// Set before the thread starts, so building() is true as soon as the press is handled.
			// The thread is joined only in the destructor and stays joinable after run() returns,
			// so a scene starts one build.
			_building = true;
			Loopy *loopy = _loopy.get();
			std::atomic<bool> *building = &_building;
			_loopThread = std::thread([loopy, building]()
			{
				loopy->run(0);
				*building = false;
			});
		}
	}
	else if (tag == "clusters")
	{
		ConfSpaceView *view = new ConfSpaceView(this, _polymer->entity(), _space);
		view->show();
	}
	Display::buttonPressed(tag, button);
}

void LoopyDisplay::sendObject(std::string tag, void *object)
{
	if (tag == "prepared")
	{
		// The job keeps only this pointer, so the group has to live until the main thread has run
		// it.
		AtomGroup *atoms = static_cast<AtomGroup *>(object);
		addMainThreadJob([this, atoms]() { showLoop(atoms); });
	}
	else if (tag == "non_clash")
	{
		const ListConformers *list = static_cast<const ListConformers *>(object);
		_nonClashing = list->size();
		if (list->empty())
		{
			return;
		}
		// One clustering at a time: the one before has written its file.
		if (_clusterThread.joinable())
		{
			_clusterThread.join();
		}
		ListConformers copy = *list;
		_clusterThread = std::thread([this, copy]()
		{
			// An exception leaving the thread would end the program; a failed batch is logged and
			// building goes on.
			try
			{
				prepareConformerCluster(copy);
			}
			catch (const std::exception &e)
			{
				Line() << "Clustering loop conformers failed: " << e.what();
			}
		});
	}
	else if (tag == "non_contact")
	{
		const ListConformers *list = static_cast<const ListConformers *>(object);
		std::lock_guard<std::mutex> lock(_mutex);
		list->setMetadata(&_metadata, "clash", "false");
	}
	else if (tag == "error")
	{
		// Copied because the job runs after this notice has returned, when the sender's string may
		// be gone.
		std::string why = *static_cast<std::string *>(object);
		addMainThreadJob([this, why]() { setModal(new BadChoice(this, why)); });
	}
}

void LoopyDisplay::showLoop(AtomGroup *atoms)
{
	// The joined loop takes the polymer's place in the view, and its atoms
	// move as the builder places each conformer.
	stopGui();
	for (DisplayUnit *unit : _units)
	{
		delete unit;
	}
	_units.clear();
	_loopUnit = new DisplayUnit();
	_loopUnit->display = this;
	_loopUnit->loadAtoms(atoms, _polymer->entity());
	_loopUnit->displayAtoms(false, false);
	addDisplayUnit(_loopUnit);
}

void LoopyDisplay::prepareConformerCluster(ListConformers list)
{
	if (list.empty())
	{
		return;
	}
	// The first conformer's headers describe every row, so all conformers in the list must give
	// their angles in the same order.
	const std::vector<ResidueTorsion> headers = list.front()->headers();
	auto data = std::make_shared<TorsionData>(headers.size());
	data->addHeaders(headers);
	auto rows = std::make_shared<Metadata>();
	{
		std::lock_guard<std::mutex> lock(_mutex);
		for (Conformer *c : list)
		{
			KeyValues row;
			row["rmsd"] = Value(c->score);
			row["correlation"] = Value(c->correlation);
			row["instance"] = Value(c->id());
			_metadata.addKeyValues(row, true);
			std::vector<Angular> angles = c->angles();
			data->addMetadataArray(c, angles);
		}
		data->write(csvName());
		// The job gets its own copy of the rows gathered so far, and can read it without _mutex
		// while the next batch extends _metadata.
		for (const KeyValues &row : _metadata.rows())
		{
			rows->addKeyValues(row, true);
		}
	}
	addMainThreadJob([this, data, rows]() { saveCluster(data, rows); });
}

void LoopyDisplay::saveCluster(std::shared_ptr<TorsionData> data,
                               std::shared_ptr<Metadata> rows)
{
	Entity *entity = _polymer->entity();
	_space.addAssociatedMetadata(rows.get());
	KelvoSpaceItem *item = new KelvoSpaceItem(entity);
	item->setMetadataSource(_space.associatedMetadata());
	item->setKind(kelvo::Torsions);
	// The item gets a copy of its own, as the shared data goes when the job is done.
	item->setData(new TorsionData(*data));
	item->prepareCluster();
	_space.save(item, entity, kelvo::Torsions);
	_saved++;
}
