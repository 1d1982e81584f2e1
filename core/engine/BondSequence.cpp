/*
 * Turns torsion angles into atom positions by walking a flat array of blocks in which each sample
 * has its own equal run. Graphs are gathered per anchor, turned into blocks and repeated for the
 * samples. A job then fills targets and positions over the range that reflagDepth sets, may
 * superpose the positions on the targets, and is read out through the extract methods. The signal
 * method records a new state and hands the sequence to the handler's pool for it.
 */
#include <cmath>
#include <deque>
#include <stdexcept>

#include "core/atoms/Atom.h"
#include "core/atoms/HyperValue.h"
#include "core/engine/BondSequence.h"
#include "core/engine/BondSequenceHandler.h"
#include "core/engine/Job.h"
#include "core/engine/ParameterValues.h"
#include "core/engine/TorsionBasis.h"
#include "core/utils/Superpose.h"

BondSequence::BondSequence(BondSequenceHandler *h) : handler(h)
{
	positions.max_load_factor(1.0);
}

// Written out because the atomic flag cannot be copied by itself. Basis, job and handler are
// shared by pointer; blocks, programs and positions are the copy's own.
BondSequence::BondSequence(BondSequence &other)
: ignoreHydrogens(other.ignoreHydrogens),
  skipSections(other.skipSections),
  onlyPreferred(other.onlyPreferred),
  atomFilter(other.atomFilter),
  grapher(other.grapher),
  blocks(other.blocks),
  sampleCount(other.sampleCount),
  blocksPerSample(other.blocksPerSample),
  fullRecalculation(other.fullRecalculation.load()),
  startCalc(other.startCalc),
  endCalc(other.endCalc),
  torsionBasis(other.torsionBasis),
  job(other.job),
  handler(other.handler),
  programs(other.programs),
  activeTorsionCount(other.activeTorsionCount),
  positions(other.positions),
  _state(other._state)
{
	for (RingProgram &p : programs)
	{
		p.makeLinkToAtom();
	}
}

void BondSequence::makeTorsionBasis()
{
	if (torsionBasis == nullptr)
	{
		torsionBasis = new TorsionBasis();
	}
}

void BondSequence::addToGraph(AnchorExtension &ext)
{
	grapher.filter = atomFilter;
	grapher.onlyPreferred = onlyPreferred;
	grapher.generateGraphs(ext);
	grapher.calculateMissingMaxDepths();
	grapher.fillInParents();
	makeTorsionBasis();
	grapher.fillTorsionAngles(torsionBasis);
	grapher.sortGraphChildren();
}

// Call it once, after the last addToGraph: programs are appended, not replaced. Their order
// matters, because a block names its program by index.
void BondSequence::generateBlocks()
{
	std::vector<AtomBlock> made = grapher.turnToBlocks(torsionBasis);
	grapher.fillMissingWriteLocations(made);
	blocks.insert(blocks.end(), made.begin(), made.end());
	blocksPerSample = static_cast<int>(blocks.size());
	for (RingProgram *p : grapher.programs)
	{
		programs.push_back(*p);
		programs.back().makeLinkToAtom();
	}
}

// With 100 blocks and 3 samples the array grows to 300, blocksPerSample stays 100 and sample 2
// starts at block 200. Child links are offsets from the block itself, so they hold in each repeat.
// A second call would take all 300 blocks for one sample.
void BondSequence::multiplyUpBySampleCount()
{
	blocksPerSample = static_cast<int>(blocks.size());
	std::vector<AtomBlock> run = blocks;
	for (size_t s = 1; s < sampleCount; s++)
	{
		blocks.insert(blocks.end(), run.begin(), run.end());
	}
}

std::map<std::string, int> BondSequence::elementList() const
{
	std::map<std::string, int> counts;
	for (const AtomBlock &b : blocks)
	{
		if (b.atom != nullptr && b.element[0] != 0)
		{
			counts[std::string(b.element)]++;
		}
	}
	return counts;
}

void BondSequence::prepareForIdle()
{
	if (_state != SequenceInPreparation)
	{
		throw std::runtime_error("Sequence not in preparation to begin with");
	}
	if (handler == nullptr)
	{
		throw std::runtime_error("Sequence preparation finished but no handler");
	}
	signal(SequenceIdle);
}

void BondSequence::signal(SequenceState s)
{
	// Set before the push, because another thread may take the sequence as soon as it is in the
	// pool.
	_state = s;
	if (handler)
	{
		handler->signalToHandler(this, s);
	}
}

void BondSequence::beginJob(Job *j)
{
	job = j;
	signal(SequenceBusy);
}

void BondSequence::cleanUpToIdle()
{
	job = nullptr;
	signal(SequenceIdle);
}

// The end is exclusive and may exceed the array, as endCalc can be INT_MAX; callers cap it
// themselves.
void BondSequence::getCalculationBoundaries(int &start, int &end) const
{
	if (!skipSections || fullRecalculation)
	{
		start = 0;
		end = static_cast<int>(blocks.size());
	}
	else
	{
		start = startCalc;
		end = endCalc;
	}
}

void BondSequence::passRange(int &start, int &end) const
{
	getCalculationBoundaries(start, end);
	if (start < 0)
	{
		start = 0;
	}
}

bool BondSequence::isHydrogen(const AtomBlock &b) const
{
	// The second character must end the string, so that Hg does not count as hydrogen.
	return b.element[0] == 'H' && b.element[1] == 0;
}

// Gives degrees: the transformed parameter is added to the basis angle. A negative index means no
// torsion and yields 0.
float BondSequence::fetchTorsion(int idx, const Coord::Get &p,
                                 const Coord::TorsionTransform &transform) const
{
	if (idx < 0)
	{
		return 0.f;
	}
	return transform(p, idx) + torsionBasis->angle(idx);
}

// Passes frames on to the children, which lie further on in the array, so blocks must be visited
// in ascending order. Returns true for a ghost.
bool BondSequence::calculateBlock(int i, const Coord::Get &p,
                                  const Coord::TorsionTransform &transform,
                                  const ParameterValues *direct)
{
	AtomBlock &b = blocks[i];
	// A ghost's children take its frame as it is; a silenced block is not
	// turned.
	if (b.atom != nullptr && b.nBonds > 0)
	{
		float phi = 0.f;
		if (!b.silenced)
		{
			// Both ways give the same sum. A parameter of 5 on a basis angle of 60 makes 65
			// degrees, about 1.134 radians.
			const float theta = direct == nullptr ? fetchTorsion(b.torsion, p, transform)
			                    : b.torsion < 0 ? 0.f
			                    : direct->at(b.torsion) + torsionBasis->angle(b.torsion);
			phi = static_cast<float>(theta * 3.141592653589793 / 180.0);
		}
		b.placeChildren(phi);
	}

	if (b.nBonds > 0)
	{
		b.writeToChildren(blocks, i);
	}
	if (b.program >= 0)
	{
		RingProgram &prog = programs[b.program];
		prog.setLinkedSequence(this);
		prog.run(blocks, i, p, transform);
	}
	return b.atom == nullptr;
}

void BondSequence::calculateTorsions(const Coord::PerSample &perSample,
                                     const Coord::TorsionTransform &transform)
{
	int start, end;
	passRange(start, end);
	for (size_t s = 0; s < sampleCount; s++)
	{
		Coord::Get p = perSample(static_cast<int>(s));
		const ParameterValues *direct = direct_values(p, transform);
		// The range is repeated in each sample: 10 to 40 with 100 blocks per sample covers blocks
		// 210 to 239 in sample 2.
		const int offset = static_cast<int>(s) * blocksPerSample;
		for (int j = start; j < end && j < blocksPerSample; j++)
		{
			calculateBlock(offset + j, p, transform, direct);
		}
	}
	// Later passes may start at startCalc, since the frames before it are now placed. reflagDepth
	// raises the flag again.
	fullRecalculation = false;
}

void BondSequence::calculateAtoms(const Coord::PerSample &perSample,
                                  const Coord::AtomTarget &atomTarget)
{
	int start, end;
	passRange(start, end);
	for (size_t s = 0; s < sampleCount; s++)
	{
		Coord::Get p = perSample(static_cast<int>(s));
		const int offset = static_cast<int>(s) * blocksPerSample;
		for (int j = start; j < end && j < blocksPerSample; j++)
		{
			const int b = offset + j;
			// The fetcher is asked with the index in the whole array, not within the sample.
			blocks[b].target = atomTarget(p, b);
		}
	}
}

void BondSequence::calculate(const Coord::PerSample &perSample,
                             const Coord::TorsionTransform &transform)
{
	Coord::Get p = perSample(0);
	int counter = 0;
	int start, end;
	passRange(start, end);
	const int n = static_cast<int>(blocks.size());
	for (int i = start; i < end && i < n; i++)
	{
		calculateBlock(i, p, transform);
		if (blocksPerSample > 0 && i % blocksPerSample == 0)
		{
			p = perSample(counter);
			counter++;
		}
	}
	fullRecalculation = false;
	superpose();
	signal(SequenceCalculated);
}

void BondSequence::fetchAtomTarget(int i, const Coord::Get &p)
{
	if (job)
	{
		blocks[i].target = job->atomTarget(p, i);
	}
}

// Fits each stretch of the array between flagged ghosts by itself. With flagged ghosts at 0 and
// 100 in 200 blocks, the first round moves atoms below 100 and the second those above. Unflagged
// blocks neither count in the fit nor move.
void BondSequence::superpose()
{
	const int n = static_cast<int>(blocks.size());
	if (n == 0)
	{
		return;
	}

	int a = 0;
	while (true)
	{
		Superpose pose(n);
		pose.forbidReflection = true;
		int k = a + 1;
		for (; k < n; k++)
		{
			AtomBlock &b = blocks[k];
			if (!b.flagged)
			{
				continue;
			}
			glm::vec3 pos = b.position();
			pose.addPositionPair(b.target, pos);
			if (b.atom == nullptr)
			{
				break;
			}
		}
		pose.superpose();
		const glm::mat4 &t = pose.transformation;
		for (RingProgram &prog : programs)
		{
			prog.addTransformation(t);
		}
		for (int m = a; m < k && m < n; m++)
		{
			AtomBlock &b = blocks[m];
			if (b.atom != nullptr && b.flagged)
			{
				// Just the position column moves; the rotation columns stay as placed. Ghosts are
				// left alone, because the next calculation starts from their frames.
				b.basis[3] = t * b.basis[3];
			}
		}
		if (k >= n)
		{
			break;
		}
		a = k;
	}
}

void BondSequence::addOffset(const std::function<glm::vec3(const int &, const glm::vec3 &)> &offset)
{
	int start, end;
	passRange(start, end);
	for (size_t s = 0; s < sampleCount; s++)
	{
		const int sample = static_cast<int>(s);
		const int base = sample * blocksPerSample;
		for (int j = start; j < end && j < blocksPerSample; j++)
		{
			AtomBlock &b = blocks[base + j];
			// A ghost's frame is where the next calculation starts from;
			// moving it would carry this job's offset into the next one.
			if (b.atom == nullptr)
			{
				continue;
			}
			glm::vec3 pos = b.position();
			pos += offset(sample, pos);
			b.basis[3] = glm::vec4(pos, b.basis[3].w);
		}
	}
}

// INT_MAX means no limit and is kept. As min is checked last, it ends no higher than max: 50 and
// 80 with 40 blocks become 40 and 40.
void sanitiseMinMax(int &min, int &max, const size_t &n)
{
	if (min < 0)
	{
		min = 0;
	}
	if (max != INT_MAX && max > static_cast<int>(n))
	{
		max = static_cast<int>(n);
	}
	if (min > max)
	{
		min = max;
	}
}

// Chooses the flagged blocks and the range of later passes by a breadth-first walk along the child
// links, starting at block min. Asking for 0 to INT_MAX flags everything. No pass may be running
// meanwhile, as flags and range are rewritten without a lock.
void BondSequence::reflagDepth(int min, int max, bool limit)
{
	const int n = static_cast<int>(blocks.size());
	const int maxEff = (max == INT_MAX) ? INT_MAX : std::min(max, n);
	int start = std::max(0, std::min(min, maxEff));

	positions.clear();
	const bool all = (min == 0 && max == INT_MAX);
	startCalc = 0;
	endCalc = INT_MAX;
	for (AtomBlock &b : blocks)
	{
		b.flagged = all;
	}
	if (n <= maxEff || all)
	{
		fullRecalculation = true;
		return;
	}

	int s = start;
	// The walk drops ghosts, so starting on one would end it at once.
	if (s < n && blocks[s].atom == nullptr)
	{
		s++;
	}
	if (s >= n)
	{
		fullRecalculation = true;
		return;
	}
	startCalc = s;
	// The index span doubles as a depth limit. From block 10 with max 30 it is 20: a block 20
	// levels deeper still has its children queued, and those are flagged but not followed further.
	int allowed = maxEff - s;
	int e = s;
	const int baseDepth = blocks[s].depth;

	std::deque<AtomBlockTodo> queue;
	queue.push_back({&blocks[s], s, 0});
	while (!queue.empty())
	{
		AtomBlockTodo todo = queue.front();
		queue.pop_front();
		AtomBlock &b = *todo.block;
		const int x = todo.index;
		if (b.atom == nullptr)
		{
			continue;
		}
		if (ignoreHydrogens && isHydrogen(b))
		{
			b.flagged = false;
			continue;
		}
		b.flagged = true;
		if (b.depth - baseDepth > allowed)
		{
			continue;
		}
		for (int k = 0; k < 4; k++)
		{
			if (b.write[k] < 0)
			{
				continue;
			}
			const int c = x + b.write[k];
			if (c >= n)
			{
				continue;
			}
			// With limit set, a child past max stops the descent: blocks deeper than this one are
			// still flagged, but their children are not queued.
			if (limit && c > maxEff)
			{
				allowed = b.depth - baseDepth;
			}
			e = std::max(e, c);
			queue.push_back({&blocks[c], c, todo.count + 1});
		}
	}

	endCalc = e + 1;
	// The ghost just ahead joins the range, so that each pass writes its frame to its children.
	if (startCalc > 0 && blocks[startCalc - 1].atom == nullptr)
	{
		startCalc--;
	}
	// Blocks ahead of the new range must be placed once before passes may skip them.
	fullRecalculation = true;
}

std::set<Parameter *> BondSequence::flaggedParameters()
{
	std::set<Parameter *> params;
	for (const AtomBlock &b : blocks)
	{
		if (!b.flagged)
		{
			continue;
		}
		if (b.torsion >= 0)
		{
			params.insert(torsionBasis->parameters[b.torsion]);
		}
		if (b.program >= 0)
		{
			const RingProgram &prog = programs[b.program];
			for (HyperValue *h : prog.parameters)
			{
				params.insert(torsionBasis->parameters[prog.paramIndex.at(h)]);
			}
		}
	}
	return params;
}

// Weighted mean distance from target: distances 1 and 3 with weights 1 and 3 give 10 / 4 = 2.5. If
// nothing counts, 0 / 0 gives NaN.
float BondSequence::calculateDeviations(const std::function<float(Atom *)> &weight)
{
	const int n = static_cast<int>(blocks.size());
	double sum = 0, wsum = 0;
	for (int i = std::max(0, startCalc); i < endCalc && i < n; i++)
	{
		const AtomBlock &b = blocks[i];
		if (b.atom == nullptr || !b.flagged)
		{
			continue;
		}
		if (ignoreHydrogens && isHydrogen(b))
		{
			continue;
		}
		const float w = weight ? weight(b.atom) : 1.f;
		const glm::vec3 diff = b.position() - b.target;
		// One NaN would spoil the whole sum, so such a block adds neither distance nor weight.
		if (!std::isnan(diff.x))
		{
			sum += w * glm::length(diff);
			wsum += w;
		}
	}
	return static_cast<float>(sum / wsum);
}

// Overwrites the entries already in the list, adds more as needed and cuts off the rest, so a list
// can be reused.
void BondSequence::extractVector(std::vector<AtomWithPos> &list,
                                 const std::function<bool(Atom *const &)> &filter)
{
	const int n = static_cast<int>(blocks.size());
	size_t count = 0;
	for (int i = std::max(0, startCalc); i < endCalc && i < n; i++)
	{
		const AtomBlock &b = blocks[i];
		if (b.atom == nullptr || !b.flagged || (filter && !filter(b.atom)))
		{
			continue;
		}
		if (count >= list.size())
		{
			list.emplace_back();
		}
		AtomWithPos &entry = list[count];
		entry.atom = b.atom;
		entry.wp.samples.clear();
		entry.wp.ave = b.position();
		entry.wp.target = b.target;
		entry.wp.colour = 0;
		count++;
	}
	list.resize(count);
}

// Here ave and target gather sums: an atom at x 1 and 3 in two samples gets 4, with two entries in
// samples. Atoms from an earlier call stay in the map with no samples. The next call overwrites
// what the returned reference shows.
AtomPosMap &BondSequence::extractPositions()
{
	for (auto &entry : positions)
	{
		entry.second.samples.clear();
		entry.second.ave = glm::vec3(0.f);
		entry.second.target = glm::vec3(0.f);
		entry.second.colour = 0;
	}
	const int n = static_cast<int>(blocks.size());
	for (int i = std::max(0, startCalc); i < endCalc && i < n; i++)
	{
		const AtomBlock &b = blocks[i];
		if (b.atom == nullptr)
		{
			continue;
		}
		WithPos &wp = positions[b.atom];
		const glm::vec3 pos = b.position();
		wp.ave += pos;
		wp.target += b.target;
		wp.samples.push_back(pos);
	}
	return positions;
}

// Looks at all blocks, whatever their flags and the range; count just reserves space.
std::vector<glm::vec3> BondSequence::extractForMap(const std::string &element, int count,
                                                   const std::function<bool(Atom *const &)> &filter)
{
	std::vector<glm::vec3> out;
	out.reserve(count > 0 ? count : 0);
	for (const AtomBlock &b : blocks)
	{
		if (b.atom == nullptr || element != b.element)
		{
			continue;
		}
		if (filter && !filter(b.atom))
		{
			continue;
		}
		out.push_back(b.position());
	}
	return out;
}
