#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "../core/engine/engine_test_helpers.h"
#include "../core/engine/small_molecules.h"
#include "core/data/PositionData.h"
#include "core/data/RTAngles.h"
#include "core/data/TorsionData.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/StructureModification.h"
#include "core/engine/Tasks.h"
#include "core/engine/TorsionBasis.h"
#include "core/entities/Instance.h"
#include "core/entities/TorsionRef.h"
#include "core/utils/ClusterSVD.h"

// A molecule known only by its name.
struct Molecule : Instance
{
	explicit Molecule(std::string name) : name(std::move(name)) { setRefined(true); }
	std::string id() const override { return name; }
	bool hasSequence() const override { return true; }
	std::string name;
};

// The torsion engine over one chain, anchored at its first atom.
struct ChainEngine : StructureModification
{
	ChainEngine(Atom *anchor)
	{
		resources.allocateMinimum(1);
		AnchorExtension ext;
		ext.atom = anchor;
		resources.sequences->addAnchorExtension(ext);
		resources.sequences->setup();
		resources.sequences->prepareSequences();
	}

	TorsionBasis *basis() { return resources.sequences->torsionBasis(); }

	// Moves the atoms' derived positions to the torsions turned by the
	// offsets; false when the engine gave nothing back.
	bool rebuild(const std::vector<float> &offsets)
	{
		Task<Result, void *> *r = resources.calculator->submitResult(0);
		BaseTask *first = nullptr;
		Task<BondSequence *, BondSequence *> *last = nullptr;
		resources.sequences->calculate(14, offsets, &first, &last);
		resources.sequences->extract(Flag::ExtractList, r, last);
		resources.tasks->addTask(first);

		Result *result = nullptr;
		bool ended = ends_within(std::chrono::seconds(10), [&]()
		                         { result = resources.calculator->acquireResult(); });
		if (!ended || result == nullptr || result->failed)
		{
			return false;
		}
		result->transplantPositions(false);
		result->destroy();
		return true;
	}
};

// Molecules of one carbon chain, each rebuilt by the engine with its
// torsions turned by a mix of two known motions with known weights (in
// degrees); the first molecule is the unmoved chain. The torsion and
// position tables and their Kelvo space are filled as an entity's would be.
struct Ensemble
{
	struct Mix
	{
		float a, b;
	};

	Ensemble(const std::vector<Mix> &mixes)
	: chain({180, 60, -65, 175, -70, 170, 65, -175}), engine(chain.at(0)),
	  torsions(engine.basis()->parameterCount()), positions(chain.atoms.size())
	{
		TorsionBasis *basis = engine.basis();
		const size_t count = basis->parameterCount();
		for (size_t i = 0; i < count; i++)
		{
			ResidueTorsion header;
			header.setTorsion(TorsionRef(basis->parameters[i]));
			torsionHeaders.push_back(header);
		}
		torsions.addHeaders(torsionHeaders);
		for (auto &atom : chain.atoms)
		{
			atomHeaders.push_back(Atom3DPosition(nullptr, atom->atomName()));
		}
		positions.addHeaders(atomHeaders);

		for (size_t j = 0; j < mixes.size(); j++)
		{
			std::vector<float> offsets = mixOf(mixes[j].a, mixes[j].b);
			molecules.emplace_back(new Molecule("m" + std::to_string(j)));
			std::vector<Angular> angles;
			for (size_t i = 0; i < count; i++)
			{
				angles.push_back(Angular(basis->parameters[i]->value() + offsets[i]));
			}
			torsions.addMetadataArray(molecules.back().get(), angles);

			rebuilt = engine.rebuild(offsets) && rebuilt;
			std::vector<Posular> row;
			for (auto &atom : chain.atoms)
			{
				row.push_back(Posular(atom->derivedPosition()));
			}
			placed.push_back(row);
			positions.addMetadataArray(molecules.back().get(), row);
		}

		cluster.reset(new ClusterSVD(&torsions));
		cluster->cluster();
		cluster->calculateInverse();
		cluster->recalculateResult();
	}

	~Ensemble() { engine.cleanup(); }

	// Torsion offsets of a molecule: motion A turns the third and fourth
	// torsions, motion B the sixth.
	std::vector<float> mixOf(float a, float b) const
	{
		std::vector<float> offsets(torsionHeaders.size(), 0.f);
		offsets[2] += a;
		offsets[3] += 0.5f * a;
		offsets[5] += b;
		return offsets;
	}

	// The wished-for change as angles by torsion header.
	RTAngles change(float a, float b) const
	{
		std::vector<float> offsets = mixOf(a, b);
		RTAngles angles;
		for (size_t i = 0; i < offsets.size(); i++)
		{
			angles.addResidueTorsion(torsionHeaders[i], Angular(offsets[i]));
		}
		return angles;
	}

	Instance *molecule(size_t j) { return molecules.at(j).get(); }

	CarbonChain chain;
	ChainEngine engine;
	std::vector<std::unique_ptr<Molecule>> molecules;
	std::vector<ResidueTorsion> torsionHeaders;
	std::vector<Atom3DPosition> atomHeaders;
	TorsionData torsions;
	PositionData positions;
	std::vector<std::vector<Posular>> placed;
	std::unique_ptr<ClusterSVD> cluster;
	bool rebuilt = true;
};
