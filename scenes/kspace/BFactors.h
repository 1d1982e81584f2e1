// The B factors of every molecule of one entity as one matrix plot: a cell
// per residue of the entity's master sequence (along x) and per molecule
// holding the chosen metadata key (along y, in the order of the key's
// values). The models are read on a worker, under the window's progress
// bar; the plot is made on the main thread once the matrix is ready.
// Clicking a cell names the molecule and the atom it stands for.
#ifndef KELVO_SCENES_KSPACE_BFACTORS_H
#define KELVO_SCENES_KSPACE_BFACTORS_H

#include <atomic>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "core/data/TorsionData.h"
#include "core/entities/Progressor.h"
#include "core/utils/PCA.h"
#include "scenes/ChooseHeader.h"
#include "toolkit/Scene.h"

class Entity;
class Instance;
class MatrixPlot;
class Text;

class BFactors : public Scene, public Responder<ChooseHeader>,
                 public Progressor
{
public:
	typedef std::pair<Instance *, std::string> Label;

	BFactors(Scene *parent, Entity *entity);
	virtual ~BFactors();

	virtual void setup();
	virtual void refresh();
	virtual void doThings();
	virtual void buttonPressed(std::string tag, Button *button);
	virtual void sendObject(std::string tag, void *object);
	virtual void mousePressEvent(double x, double y,
	                             SDL_MouseButtonEvent button);
	virtual std::string progressName() const
	{
		return "B factors";
	}

	// Starts reading the B factors on the worker; false while a reading
	// is still running.
	bool drawPlot();
	void sampleFromPlot(double x, double y);

	// The entity's molecules whose rows hold the key, numbers first in
	// ascending order, then texts in byte order.
	static std::vector<Instance *> findMolecules(Entity *entity,
	                                             std::string key);
	// One molecule's row: reporter atoms' deposited B / 120, NaN where the
	// residue or atom is missing; each found cell gets its label.
	static void insertBs(Entity *entity, Instance *molecule, double *row,
	                     Label *labels);

	void setKey(const std::string &key)
	{
		_key = key;
	}

	const std::string &key() const
	{
		return _key;
	}

	bool busy() const
	{
		return _running;
	}

	MatrixPlot *plot() const
	{
		return _plot;
	}

	// Under the matrix's mutex: the plotted matrix (residues x molecules)
	// and the cells' labels (molecule-major).
	PCA::Matrix matrix();
	std::vector<Label> labels();
	size_t moleculeCount();
private:
	void calculate(std::vector<Instance *> molecules,
	               std::vector<std::string> headers);
	void showPlot();
	void join();

	Entity *_entity = nullptr;
	std::string _key;
	TorsionData _data;
	PCA::Matrix _matrix;
	std::mutex _matrixMutex;
	MatrixPlot *_plot = nullptr;
	std::vector<Label> _labels;
	size_t _molecules = 0;
	size_t _residues = 0;
	Text *_keyText = nullptr;
	std::vector<Instance *> _pendingMolecules;
	std::vector<std::string> _pendingHeaders;
	int _framesToStart = 0;
	std::unique_ptr<std::thread> _worker;
	std::atomic<bool> _running{false};
	std::atomic<bool> _ready{false};
};

std::ostream &operator<<(std::ostream &out, const glm::vec3 &v);

#endif
