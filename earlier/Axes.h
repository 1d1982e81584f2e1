// What the earlier edition's Kelvo-space axes hold beside their drawing:
// the earlier cluster they were made from, the reference molecule, a
// target and a direction per arrow, the arrow menu's entries, the torsion
// or atom-motion vector an arrow stands for, and the explorers and route
// an arrow opens over the scene of the shown arrows they follow. Main
// thread only.
#ifndef KELVO_EARLIER_AXES_H
#define KELVO_EARLIER_AXES_H

#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "core/data/RTAngles.h"
#include "earlier/clusters.h"

class Axes;
class HasMetadata;
class Instance;

namespace earlier
{
	class Axes
	{
	public:
		Axes(TorsionCluster *cluster, Instance *reference);
		Axes(PositionalCluster *cluster, Instance *reference);
		Axes(KelvoCluster *cluster, Instance *reference);

		// The arrow menu's (text, tag) entries for the current axis.
		std::vector<std::pair<std::string, std::string>> menuEntries() const;

		// Which explorer "explore_axis" opens: "axis", "atom2atom" or ""
		// (nothing: the entry is then not offered).
		std::string explorerFor(int axis) const;

		RTAngles getTorsionVector(int axis);
		// The target's angles minus the reference's; without a target,
		// getTorsionVector.
		RTAngles directTorsionVector(int axis);
		std::vector<Posular> getPositionalVector(int axis);

		template <class T, class C>
		static std::vector<T> vectorFrom(glm::vec3 d, C *cluster)
		{
			std::vector<T> result;
			for (int k = 0; k < 3 && k < (int)cluster->rows(); k++)
			{
				std::vector<T> raw = cluster->rawVector((int)cluster->axis(k));
				if (result.empty())
				{
					result.resize(raw.size());
				}
				for (size_t j = 0; j < raw.size() && j < result.size(); j++)
				{
					result[j] = ValueKind<T>::plus(result[j],
					                               ValueKind<T>::times(raw[j], d[k]));
				}
			}
			return result;
		}

		void setCurrentAxis(int axis)
		{
			_current = axis;
		}

		void setTarget(int axis, HasMetadata *target)
		{
			_targets[axis] = target;
		}

		void setDirection(int axis, glm::vec3 d)
		{
			_dirs[axis] = d;
		}

		void setColourRule(bool on)
		{
			_colourRule = on;
		}

		// Takes the current arrow, targets, directions and colour rule of
		// the shown arrows, over whose scene the explorers open.
		void followShown(::Axes *shown);

		// "explore_axis" and "route" on the current axis.
		void buttonPressed(const std::string &tag);
		void loadAxisExplorer(int axis);
		void loadAtom2AtomExplorer(int axis);
		void route(int axis);
	private:
		RTAngles withHeaders(const std::vector<Angular> &angles);

		TorsionCluster *_torsions = nullptr;
		PositionalCluster *_positions = nullptr;
		KelvoCluster *_general = nullptr;
		Instance *_reference = nullptr;
		int _current = 0;
		HasMetadata *_targets[3] = {nullptr, nullptr, nullptr};
		glm::vec3 _dirs[3] = {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0),
		                      glm::vec3(0, 0, 1)};
		bool _colourRule = false;
		::Axes *_shown = nullptr;
	};
}

#endif
