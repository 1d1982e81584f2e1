/*
 * Scores overlapping windows along the chain, smooths the scores, then repeatedly grows nested
 * windows around the highest uncovered one and turns them into jobs. The flex map is the shared
 * state: its covered flags record which blocks the plan has dealt with and decide where the next
 * peak may lie. Jobs are closures that run later, after planning is over, so they carry copies of
 * their windows and parameter sets. Where a new window touches covered ground, a connection job
 * refines the joined stretch with growing parameter sets.
 */
#include "motion/warp_planning.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/utils/Line.h"
#include "motion/Warp.h"
#include "motion/WarpControl.h"

// Each round covers at least its peak, so the uncovered blocks run out and the loop ends.
std::vector<WarpControl::Job> WarpControl::prepareJobList()
{
	_warp->setExposing(false);
	FlexMap flex = scanDiagonal(this, 80);
	print_current(flex);

	std::vector<Job> jobs;
	while (!_abandon)
	{
		std::vector<Between> expansions = find_next_expansion(flex);
		Line() << "size: " << expansions.size();
		if (expansions.empty())
		{
			break;
		}
		convert_expansion_to_job(jobs, this, flex, expansions);
	}

	_warp->setExposing(true);
	Line() << "Job count: " << jobs.size();
	return jobs;
}

FlexMap scanDiagonal(WarpControl *control, int width)
{
	FlexMap flex;
	const int n = control->blockCount();
	if (n < 3)
	{
		return flex;
	}
	// The first and last blocks get no entry. With a width of 80, block 50 is scored over 10 to
	// 90.
	for (int i = 1; i <= n - 2 && !control->abandoned(); i++)
	{
		const float s = control->scoreBetween(i - width / 2, i + width / 2);
		FlexScore &f = flex[i];
		// Zero and negative scores become -1, which averageNeighbours steps over when it looks for
		// the next entry.
		f.score = (s > 0 || std::isnan(s)) ? s : -1.f;
		f.covered = false;
	}
	averageNeighbours(flex);
	averageNeighbours(flex);

	std::ostringstream lines;
	for (const auto &entry : flex)
	{
		if (entry.second.score >= 0)
		{
			lines << entry.first << " = " << entry.second.score << "\n";
		}
	}
	print_whole(lines.str());
	return flex;
}

// Takes a running mean of three in which the left neighbour is already averaged. Scores 3, 6, 9
// become 4, 6.33, 9: the first counts itself twice, (3+3+6)/3, then (4+6+9)/3, and the last is
// unchanged.
void averageNeighbours(FlexMap &flex)
{
	if (flex.empty())
	{
		return;
	}
	FlexMap copy = flex;
	auto prev = copy.begin();
	auto cur = copy.begin();
	while (true)
	{
		auto next = std::next(cur);
		while (next != copy.end() && next->second.score < 0)
		{
			++next;
		}
		if (next == copy.end())
		{
			break;
		}
		const float p = prev->second.score, c = cur->second.score, n = next->second.score;
		cur->second.score = (p + c + n) / 3.f;
		prev = cur;
		cur = next;
	}
	flex = copy;
}

bool any_uncovered(const FlexMap &flex)
{
	return std::any_of(flex.begin(), flex.end(),
	                   [](const FlexMap::value_type &e) { return !e.second.covered; });
}

void print_current(const FlexMap &flex)
{
	std::string line;
	for (const auto &entry : flex)
	{
		line += entry.second.covered ? '1' : '0';
	}
	print_line(line);
}

int find_highest_uncovered_peak(const FlexMap &flex)
{
	// Starts below -1 so that blocks without a score are still picked once the better ones are
	// covered. On a tie the lowest index wins, and -1 means that everything is covered.
	float best = -2;
	int index = -1;
	for (const auto &entry : flex)
	{
		if (!entry.second.covered && entry.second.score > best)
		{
			best = entry.second.score;
			index = entry.first;
		}
	}
	return index;
}

// Moves outward while the score does not climb by much: 0.95 next to 1.0 moves on, 0.8 stops, as
// it is below 0.9. The covered test looks at the present block, so a window can step onto a
// covered block but not beyond it.
bool wind(const FlexMap &flex, int &position, int step)
{
	auto here = flex.find(position);
	auto there = flex.find(position + step);
	if (here == flex.end() || there == flex.end())
	{
		return false;
	}
	const FlexScore &cur = here->second, &next = there->second;
	if (cur.score >= 0 && (double)cur.score < 0.9 * (double)next.score)
	{
		return false;
	}
	if (cur.covered)
	{
		return false;
	}
	position += step;
	return true;
}

bool expand_further(const FlexMap &flex, Between &window)
{
	// Both sides are tried before the results are combined, so one blocked side does not hold back
	// the other. A free peak at 40 grows to 37 to 43, then 34 to 46.
	const bool left = wind(flex, window.start, -3);
	const bool right = wind(flex, window.end, +3);
	return left || right;
}

std::vector<Between> find_next_expansion(const FlexMap &flex)
{
	std::vector<Between> expansions;
	const int peak = find_highest_uncovered_peak(flex);
	Line() << "next idx: " << peak;
	if (peak < 0)
	{
		return expansions;
	}
	Between window{peak, peak};
	expansions.push_back(window);
	while (expand_further(flex, window))
	{
		expansions.push_back(window);
	}
	return expansions;
}

void cover_inbetween(FlexMap &flex, const Between &window)
{
	for (int i = window.start; i <= window.end; i++)
	{
		auto it = flex.find(i);
		if (it == flex.end())
		{
			flex[i] = FlexScore{0.f, true};
		}
		else
		{
			it->second.covered = true;
		}
	}
}

// Steps only while the next block has the same covered state, so repeated calls stop at the last
// block of a run.
bool wind_run(const FlexMap &flex, int &position, const int &step)
{
	auto here = flex.find(position);
	auto there = flex.find(position + step);
	if (here == flex.end() || there == flex.end() ||
	    here->second.covered != there->second.covered)
	{
		return false;
	}
	position += step;
	return true;
}

void find_one_end_of_run(const FlexMap &flex, int &position, const int &step)
{
	while (wind_run(flex, position, step))
	{
	}
}

void find_ends_of_run(const FlexMap &flex, Between &window)
{
	while (true)
	{
		const bool left = wind_run(flex, window.start, -1);
		const bool right = wind_run(flex, window.end, +1);
		if (!left && !right)
		{
			return;
		}
	}
}

bool backs_onto_previous(const Between &window, const FlexMap &flex)
{
	auto it = flex.find(window.start - 1);
	return it != flex.end() && it->second.covered;
}

bool backs_onto_next(const Between &window, const FlexMap &flex)
{
	auto it = flex.find(window.end + 1);
	return it != flex.end() && it->second.covered;
}

void chop_to_fit(Between &window, const Between &bounds)
{
	window.start = std::max(window.start, bounds.start);
	window.end = std::min(window.end, bounds.end);
}

void add_job(std::vector<std::function<void()> > &jobs, std::function<void()> job,
             std::string label, int repeats, WarpControl *control)
{
	Line() << "PREPARING: " << label;
	jobs.push_back([job, label, repeats, control]()
	{
		Line() << "DOING: " << label;
		// Abandonment is checked before every repeat; without a control all repeats are done.
		for (int i = 0; i < repeats && !(control && control->abandoned()); i++)
		{
			job();
		}
	});
}

void convert_expansion_to_job(std::vector<std::function<void()> > &jobs, WarpControl *control,
                              FlexMap &flex, std::vector<Between> &expansions)
{
	Between last{-1, -1};
	for (const Between &w : expansions)
	{
		const std::string label = "Refinement of atoms from " + std::to_string(w.start) +
		                          " to " + std::to_string(w.end);
		if (w.width() > 100)
		{
			continue;
		}
		// Marked even when the window is too narrow for a job, as planning would otherwise pick
		// the same peak for ever. Of widths 0, 6 and 12 only the last gets a job.
		cover_inbetween(flex, w);
		if (w.width() > 9)
		{
			// Copied because the expansions are gone by the time the job runs.
			const int start = w.start, end = w.end;
			add_job(jobs, [control, start, end]()
			{
				control->refineBetween(start, end);
				control->resetJobCounter();
			}, label, w.width() < 80 ? 5 : 3, control);
		}
		last = w;
	}

	// The first call may extend last to the left, and the second then works on the extended
	// window.
	if (last.start >= 1 && backs_onto_previous(last, flex))
	{
		add_alignment_job(jobs, control, flex, last, -1);
	}
	if (last.end > 0 && backs_onto_next(last, flex))
	{
		add_alignment_job(jobs, control, flex, last, +1);
	}
}

void add_alignment_job(std::vector<std::function<void()> > &jobs, WarpControl *control,
                       const FlexMap &flex, Between &window, const int &direction)
{
	// A reference into the caller's window, so winding it outward over the covered run enlarges
	// that window; b keeps the old edge.
	int &edge = direction > 0 ? window.end : window.start;
	const int b = edge;
	while (wind_run(flex, edge, direction))
	{
	}
	// Parameters come from 30 blocks either side of the old edge, within the enlarged window. If
	// 50 to 90 grows left to 35, the range 20 to 80 is cut to 35 to 80.
	Between range{b - 30, b + 30};
	chop_to_fit(range, window);

	const std::string label = "Connecting segments from " + std::to_string(window.start) +
	                          " to " + std::to_string(window.end) +
	                          " using parameters between " + std::to_string(range.start) +
	                          " to " + std::to_string(range.end);
	ConnectionTask task = task_for_smaller_param_range(control, range, window);
	add_job(jobs, task, label, 1, control);
	print_current(flex);
}

ConnectionTask task_for_smaller_param_range(WarpControl *control, const Between &range,
                                            const Between &extent)
{
	ParamSet set;
	// Lowers the start one block at a time until some parameter is found or block 0 is reached.
	for (int s = range.start; s >= 0; s--)
	{
		set = control->acquireParametersBetween(s, range.end, true);
		if (!set.empty() || s <= 0)
		{
			break;
		}
	}
	set.expandNeighbours();
	// Expanding can bring in parameters that do not cover the main chain, so the filter is applied
	// again.
	prefilterParameters(set);
	Line() << "Procured parameters: " << set.size();

	// Peel the set from its ends, layer by layer; a set without ends (a
	// ring of torsions) is taken as one last layer.
	std::vector<ParamSet> layers;
	ParamSet t = set.terminalSubset();
	while (!set.empty())
	{
		if (t.empty())
		{
			t = set;
		}
		layers.push_back(t);
		set -= t;
		t = set.terminalSubset();
	}
	// Added even if the set was empty from the start, so layers.back() below has an element to
	// return.
	layers.push_back(t);

	// Peeling went from the ends inward; reversing and accumulating makes the sets grow from the
	// core. Five torsions in a row, peeled as {1,5}, {2,4}, {3}, are refined as {3}, {2,3,4},
	// {1,2,3,4,5}.
	std::reverse(layers.begin(), layers.end());
	for (size_t i = 1; i < layers.size(); i++)
	{
		layers[i] += layers[i - 1];
	}
	// Pads the list to 16 sets by adding neighbours; sets that can grow no further are repeated.
	while (layers.size() < 16)
	{
		ParamSet more = layers.back();
		more.expandNeighbours();
		prefilterParameters(more);
		layers.push_back(more);
	}

	ConnectionTask task;
	task.control = control;
	task.sets = layers;
	task.extent = extent;
	return task;
}

void ConnectionTask::operator()() const
{
	int start = extent.start;
	control->narrow(start, extent.end);
	float best = -1;
	Line() << "Going through " << sets.size() << " sets of parameters.";

	for (const ParamSet &set : sets)
	{
		if (control->abandoned())
		{
			return;
		}
		control->narrow(start, extent.end);
		const float s = control->score(true);
		const bool ok = control->refineBetween(set, true);
		if (!ok)
		{
			// A set that could not be refined widens the stretch by one block to the left for the
			// sets after it.
			start -= 1;
		}
		else if (best < 0)
		{
			// The score from before the first successful refinement is the baseline for the rounds
			// below.
			best = s;
		}
		control->resetJobCounter();
	}

	while (!control->abandoned())
	{
		const float c = control->score(true);
		// Nothing left to gain once the stretch scores nothing.
		if ((double)c > 0.9 * (double)best || c <= 1e-6f)
		{
			Line() << "That was OK";
			return;
		}
		best = c;
		Line() << "Doing well, let's try again: ";
		for (const ParamSet &set : sets)
		{
			if (control->abandoned())
			{
				return;
			}
			control->narrow(start, extent.end);
			control->score(true);
			control->refineBetween(set, true);
			control->resetJobCounter();
		}
	}
}
