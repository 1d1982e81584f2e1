// The earlier point cloud: a point per molecule where the item's own
// cluster puts it, on the axes the shared layout shows and scaled as that
// layout scales its points, so the shared arrows meet them. Its inversion
// thread inverts both layouts when they changed. Beside it the cloud keeps
// a second thread slot, which nothing fills in this edition.
//
// Main thread only, apart from the inversion thread. Whoever replaces the
// cluster waits for that thread first (waitForInvert).
#ifndef KELVO_EARLIER_CLUSTERVIEW_H
#define KELVO_EARLIER_CLUSTERVIEW_H

#include "earlier/ThreadSlot.h"
#include "scenes/kspace/ClusterView.h"

namespace earlier
{
	class KelvoCluster;

	class ClusterView : public ::ClusterView
	{
	public:
		ClusterView() = default;
		~ClusterView() override;

		// Not owned; null draws the shared layout.
		void setKelvoCluster(KelvoCluster *cluster);

		KelvoCluster *kelvoCluster() const
		{
			return _kelvo;
		}

		void makePoints() override;
		void updatePoints() override;

		void wait()
		{
			_slot.wait();
		}

		void passiveWait()
		{
			_slot.passiveWait();
		}

		void setFinish(bool finish)
		{
			_slot.setFinish(finish);
		}

		void respond()
		{
			_slot.respond();
		}

		ThreadSlot &slot()
		{
			return _slot;
		}
	protected:
		glm::vec3 layoutPoint(int row) const override;
		size_t layoutRows() const override;
		void invertLayouts() override;
	private:
		void showSharedAxes();

		KelvoCluster *_kelvo = nullptr;
		size_t _inverted = 0;
		ThreadSlot _slot;
	};
}

#endif
