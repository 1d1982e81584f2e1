/*
 * Turns the rows of a decomposition into points, one per displayable molecule, and keeps the map
 * from point to row through which rules, selection, labels and clicks find their molecule.
 * setCluster rebuilds the cloud, while updatePoints only moves the points it has. additionalJobs
 * starts an inversion thread whenever the last one has finished; _finishedInverting tells it so.
 * setCluster and prioritiseMetadata wait for that thread before they touch the decomposition.
 */
#include "scenes/kspace/ClusterView.h"

#include <cmath>
#include <iostream>
#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "core/data/HasMetadata.h"
#include "core/data/ObjectData.h"
#include "core/data/Rule.h"
#include "core/utils/ClusterSVD.h"
#include "display/ColourScheme.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "toolkit/FloatingText.h"
#include "toolkit/Window.h"

ClusterView::ClusterView()
{
	setName("ClusterView");
}

ClusterView::~ClusterView()
{
	// The thread works through a bare pointer to this view, so it must end before any member goes.
	waitForInvert();
	removeLabel();
}

void ClusterView::setCluster(ClusterSVD *cluster, ObjectData *data)
{
	waitForInvert();
	_cluster = cluster;
	_data = data;
	makePoints();
}

HasMetadata *ClusterView::molecule(int point) const
{
	auto it = _point2Molecule.find(point);
	// A number outside the map, such as the -1 sent for empty space, gives null.
	if (it == _point2Molecule.end() || _data == nullptr ||
	    it->second >= (int)_data->objects().size())
	{
		return nullptr;
	}
	return _data->objects()[it->second];
}

void ClusterView::makePoints()
{
	{
		std::lock_guard<std::mutex> lock(_vertexMutex);
		_vertices.clear();
		_indices.clear();
	}
	_point2Molecule.clear();
	if (_data == nullptr || _cluster == nullptr)
	{
		forceRender(true, true);
		return;
	}

	const std::vector<HasMetadata *> &objects = _data->objects();
	for (size_t i = 0; i < objects.size(); i++)
	{
		if (!objects[i]->displayable())
		{
			continue;
		}
		glm::vec3 p(0.f);
		// A displayable molecule beyond the decomposition's rows still gets a point, at the
		// origin.
		if (i < layoutRows())
		{
			p = layoutPoint((int)i);
		}
		// Points and rows differ once a molecule is skipped: if row 1 is hidden, rows 0, 2 and 3
		// become points 0, 1 and 2.
		_point2Molecule[(int)pointCount()] = (int)i;
		addPoint(p, 0);
	}
	reindex();
}

void ClusterView::updatePoints()
{
	if (_cluster == nullptr || _data == nullptr)
	{
		return;
	}
	{
		std::lock_guard<std::mutex> lock(_vertexMutex);
		for (auto &pair : _point2Molecule)
		{
			if ((size_t)pair.first < _vertices.size() &&
			    (size_t)pair.second < layoutRows())
			{
				_vertices[pair.first].position = layoutPoint(pair.second);
			}
		}
	}
	forceRender(true, false);
}

void ClusterView::applyRule(const Rule &rule)
{
	if (rule.type == Rule::ChangeIcon)
	{
		applyChangeIcon(rule);
	}
	else if (rule.type == Rule::VaryColour)
	{
		applyVaryColour(rule);
	}
}

void ClusterView::applyChangeIcon(const Rule &rule)
{
	for (auto &pair : _point2Molecule)
	{
		HasMetadata *m = molecule(pair.first);
		if (m != nullptr && rule.appliesToObject(m))
		{
			setPointType(pair.first, rule.point_type);
			// Keyed by the rule's address and appended to, so the members must be cleared before
			// rules are applied again, or molecules would be listed twice.
			_members[&rule].push_back(m);
		}
	}
	forceRender(true, false);
}

void ClusterView::applyVaryColour(const Rule &rule)
{
	if (_data == nullptr)
	{
		return;
	}
	ColourScheme scheme((Scheme)rule.scheme, false);
	std::vector<float> values = rule.valuesForObjects(*_data);
	for (auto &pair : _point2Molecule)
	{
		if ((size_t)pair.second >= values.size())
		{
			continue;
		}
		glm::vec4 c = scheme.colour(values[pair.second]);
		_vertices[pair.first].color = c;
	}
	forceRender(true, false);
}

void ClusterView::applySelected()
{
	for (auto &pair : _point2Molecule)
	{
		HasMetadata *m = molecule(pair.first);
		if (m != nullptr && m->isSelected())
		{
			// Overwrites the colour a rule gave, so this has to run after the rules.
			_vertices[pair.first].color = glm::vec4(1, 1, 0.1, 1);
		}
	}
	forceRender(true, false);
}

void ClusterView::selected(int point, bool inverse)
{
	HasMetadata *m = molecule(point);
	if (m != nullptr)
	{
		m->setSelected(!inverse);
	}
}

void ClusterView::deselect()
{
	if (_data == nullptr)
	{
		return;
	}
	for (HasMetadata *m : _data->objects())
	{
		m->setSelected(false);
	}
}

std::vector<HasMetadata *> ClusterView::selectedMembers() const
{
	std::vector<HasMetadata *> chosen;
	if (_data == nullptr)
	{
		return chosen;
	}
	for (HasMetadata *m : _data->objects())
	{
		if (m->isSelected())
		{
			chosen.push_back(m);
		}
	}
	return chosen;
}

std::vector<HasMetadata *> ClusterView::membersForRule(const Rule *rule) const
{
	auto it = _members.find(rule);
	return it == _members.end() ? std::vector<HasMetadata *>() : it->second;
}

void ClusterView::prioritiseMetadata(std::string key)
{
	if (_cluster == nullptr || _data == nullptr)
	{
		return;
	}
	waitForInvert();
	std::vector<float> values = _data->numbersForKey(key);
	_cluster->chooseBestAxes(values);
	updatePoints();
}

void ClusterView::removeLabel()
{
	if (_label != nullptr)
	{
		removeObject(_label);
		Window::setDelete(_label);
		_label = nullptr;
	}
}

void ClusterView::click(bool left)
{
	interacted(lastPicked(), false, left);
}

void ClusterView::interacted(int point, bool hover, bool left)
{
	removeLabel();
	HasMetadata *m = molecule(point);
	if (m == nullptr)
	{
		return;
	}

	// While the scene waits for a molecule, a left click is its answer and brings up no label.
	if (_scene != nullptr && _scene->waitingForMolecule() && left && !hover)
	{
		_scene->reorientToPolymer(m);
		return;
	}

	_label = new FloatingText(m->id(), 5, 0.5);
	_label->setPosition(_vertices[point].position);
	addObject(_label);

	if (!left && !hover && _scene != nullptr)
	{
		_scene->prepareModelMenu(m);
	}
}

void ClusterView::additionalJobs()
{
	if (_cluster == nullptr || !_finishedInverting.load())
	{
		return;
	}
	// A finished thread is still joinable, and destroying a joinable std::thread ends the program.
	if (_invert)
	{
		_invert->join();
		_invert.reset();
	}
	// Cleared before the thread starts; afterwards it could wipe out the flag of a quick thread,
	// and no inversion would start again.
	_finishedInverting = false;
	_invert.reset(new std::thread(&ClusterView::invertSVD, this));
}

glm::vec3 ClusterView::layoutPoint(int row) const
{
	return _cluster->pointForDisplay(row);
}

size_t ClusterView::layoutRows() const
{
	return _cluster->rows();
}

void ClusterView::invertLayouts()
{
	// Read before inverting: if the count goes from 3 to 4 meanwhile, 3 is recorded and the next
	// run inverts again.
	int version = _cluster->changes.load();
	if (version > _lastVersion)
	{
		_cluster->calculateInverse();
		_lastVersion = version;
	}
}

void ClusterView::invertSVD(ClusterView *view)
{
#ifdef __linux__
	// The inverse is wanted later, the picture now: the drawing threads
	// come first.
	setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), 10);
#endif
	// An exception leaving the thread would end the program. After a failure the version stays
	// unrecorded, so the next run tries again.
	try
	{
		view->invertLayouts();
	}
	catch (const std::exception &e)
	{
		std::cout << "Could not map the Kelvo space back: " << e.what()
		          << std::endl;
	}
	view->_finishedInverting.exchange(true);
}

void ClusterView::waitForInvert()
{
	if (_invert)
	{
		_invert->join();
		_invert.reset();
	}
	_finishedInverting = true;
}
