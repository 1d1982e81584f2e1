// The earlier edition's Kelvo-space decompositions: a cluster keeps its own
// copy of a data group and lays its vectors out by the own singular value
// decomposition of their correlation (or distance) matrix, in double
// precision. The main thread lays a cluster out and reads it; the point
// cloud's inversion thread may run calculateInverse() beside it, which
// shares the cluster's mutex with cluster() and rawVector(axis).
#ifndef KELVO_EARLIER_CLUSTERS_H
#define KELVO_EARLIER_CLUSTERS_H

#include <atomic>
#include <cmath>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/utils/Line.h"
#include "core/utils/PCA.h"
#include "earlier/groups.h"

namespace earlier
{
	// Decreasing singular values and U (one axis a column) of a square
	// matrix by the own SVD; throws std::runtime_error on failure.
	void own_svd(const std::vector<std::vector<double>> &m,
	             std::vector<std::vector<double>> &u, std::vector<double> &w);

	// What the point cloud and the axis export read.
	class ViewableCluster
	{
	public:
		virtual ~ViewableCluster() = default;
		virtual int displayableDimensions() = 0;
		virtual size_t version() const = 0;
		virtual size_t rows() const = 0;
		virtual size_t columns() const = 0;
		virtual glm::vec3 point(int i) const = 0;
		// Which decomposition axis point() gives in slot k (0 to 2).
		virtual void setShownAxis(int k, size_t axis) = 0;
	};

	class KelvoCluster : public ViewableCluster
	{
	public:
		virtual std::string value_desc(int row, int col) const = 0;
		virtual std::string csvFirstLine() const = 0;
		virtual std::string csvLine(int axis, int i) = 0;
		virtual void setSubtractAverage(bool subtract) = 0;
		// Safe on a worker beside the main thread's reads of the layout.
		virtual void calculateInverse() = 0;
	};

	template <class G>
	class Cluster
	{
	public:
		typedef typename G::Value Value;
		typedef G Group;

		explicit Cluster(const G &group) : _group(group) {}
		virtual ~Cluster() = default;

		virtual void cluster() = 0;

		G &objectGroup()
		{
			return _group;
		}

		// Molecule i's coordinates on the three shown axes.
		glm::vec3 point(int i) const
		{
			glm::vec3 p(0.f);
			if (i < 0 || i >= (int)_result.size())
			{
				return p;
			}
			for (int k = 0; k < 3; k++)
			{
				if (_axes[k] < _result[i].size())
				{
					p[k] = _result[i][_axes[k]];
				}
			}
			return p;
		}

		double result(int row, int col) const
		{
			return _result.at(row).at(col);
		}

		size_t resultRows() const
		{
			return _result.size();
		}

		size_t resultColumns() const
		{
			return _result.empty() ? 0 : _result[0].size();
		}

		size_t versionCount() const
		{
			return _version;
		}

		size_t axis(int k) const
		{
			return _axes[k];
		}

		// The molecules' coordinates on the axis, scaled.
		std::vector<float> weights(int axis) const
		{
			std::vector<float> w(_result.size());
			for (size_t i = 0; i < w.size(); i++)
			{
				w[i] = _result[i].at(axis) * _scale;
			}
			return w;
		}

		// The axis in data units. Locked: the cloud's inversion thread
		// may be reading the group's comparables.
		std::vector<Value> rawVector(int axis)
		{
			std::lock_guard<std::mutex> lock(_mutex);
			_group.findDifferences();
			return _group.weightedDifferences(weights(axis));
		}

		// The stored vector of molecule j minus that of molecule i.
		std::vector<Value> rawVector(int i, int j) const
		{
			const std::vector<Value> &from = _group.values(i);
			const std::vector<Value> &to = _group.values(j);
			std::vector<Value> out(from.size());
			for (size_t k = 0; k < from.size() && k < to.size(); k++)
			{
				out[k] = ValueKind<Value>::minus(to[k], from[k]);
			}
			return out;
		}

		// The base does not map.
		virtual std::vector<float> mapVector(std::vector<Value> &)
		{
			return {};
		}

		void setSubtractAverage(bool subtract)
		{
			_group.setSubtractAverage(subtract);
		}

		// Which decomposition axis slot k (0 to 2) shows.
		void setAxis(int k, size_t axis)
		{
			_axes[k] = axis;
		}

		// Negates a result column: the axis turned the other way round.
		void reflectColumn(size_t col)
		{
			for (std::vector<double> &row : _result)
			{
				if (col < row.size())
				{
					row[col] = -row[col];
				}
			}
		}

		bool useCorrelation = true;
	protected:
		G _group;
		double _scale = 1;
		std::vector<std::vector<double>> _result;
		size_t _axes[3] = {0, 1, 2};
		std::atomic<size_t> _version{0};
		std::mutex _mutex;
	};

	template <class G>
	class ClusterSVD : public Cluster<G>
	{
	public:
		explicit ClusterSVD(const G &group) : Cluster<G>(group) {}

		// A failed decomposition is printed and leaves the layout and the
		// version as they were.
		void cluster() override
		{
			std::lock_guard<std::mutex> lock(this->_mutex);
			if (this->_group.vectorCount() == 0)
			{
				return;
			}
			try
			{
				this->_group.findDifferences();
				std::vector<std::vector<double>> u;
				std::vector<double> w;
				own_svd(matrix(), u, w);
				double w0 = w.empty() ? 0 : w[0];
				for (std::vector<double> &row : u)
				{
					for (double &v : row)
					{
						v *= w0;
					}
				}
				this->_result = u;
				this->_scale = (w0 != 0) ? 1 / w0 : 1;
				this->_version++;
			}
			catch (const std::exception &e)
			{
				Line() << "Error running svd: " << e.what();
			}
		}
		// The least-squares inverse of the axes in comparable form (one
		// column an axis: the molecules' comparables weighted by their
		// coordinates); directions below 1e-6 are dropped. Safe on a
		// worker beside the main thread's reads of the layout.
		void calculateInverse()
		{
			std::lock_guard<std::mutex> lock(this->_mutex);
			std::lock_guard<std::mutex> inverse(_inverseMutex);
			_inverse.clear();
			size_t d = this->resultColumns();
			size_t m = this->_group.comparable_length();
			const std::vector<std::vector<float>> &c = this->_group.comparables;
			if (d == 0 || m == 0 || c.size() != this->_result.size())
			{
				return;
			}
			PCA::SVD s;
			PCA::setupSVD(&s, (int)m, (int)d);
			for (size_t a = 0; a < d; a++)
			{
				for (size_t i = 0; i < c.size(); i++)
				{
					double w = this->_result[i][a] * this->_scale;
					for (size_t k = 0; k < m && k < c[i].size(); k++)
					{
						s.u.ptrs[k][a] += w * c[i][k];
					}
				}
			}
			PCA::invertSVD(&s);
			_inverse.assign(m, std::vector<double>(d, 0));
			for (size_t k = 0; k < m; k++)
			{
				for (size_t a = 0; a < d; a++)
				{
					_inverse[k][a] = s.u.ptrs[k][a];
				}
			}
			PCA::freeSVD(&s);
		}

		// A comparable vector in cluster coordinates (the result's units);
		// empty before an inverse is calculated.
		std::vector<float> mapComparable(const std::vector<float> &x)
		{
			std::lock_guard<std::mutex> lock(_inverseMutex);
			if (_inverse.empty())
			{
				return {};
			}
			if (x.size() != _inverse.size())
			{
				throw std::runtime_error("Vector does not match the length "
				                         "of the cluster's comparables.");
			}
			std::vector<float> out(_inverse[0].size(), 0.f);
			for (size_t a = 0; a < out.size(); a++)
			{
				double sum = 0;
				for (size_t k = 0; k < x.size(); k++)
				{
					sum += _inverse[k][a] * x[k];
				}
				out[a] = sum / this->_scale;
			}
			return out;
		}

		// Values of the group's headers, through the group's comparable
		// form, in cluster coordinates.
		std::vector<float> mapVector(std::vector<typename G::Value> &values) override
		{
			std::vector<float> comparable;
			{
				std::lock_guard<std::mutex> lock(this->_mutex);
				comparable = this->_group.comparableOf(values);
			}
			return mapComparable(comparable);
		}
	private:
		std::mutex _inverseMutex;
		std::vector<std::vector<double>> _inverse;

		// Correlations (cosines) between the vectors' comparables, or
		// their distances.
		std::vector<std::vector<double>> matrix()
		{
			const std::vector<std::vector<float>> &c = this->_group.comparables;
			size_t n = c.size();
			std::vector<std::vector<double>> m(n, std::vector<double>(n, 0));
			for (size_t i = 0; i < n; i++)
			{
				for (size_t j = 0; j < n; j++)
				{
					double dot = 0, ii = 0, jj = 0, dist = 0;
					for (size_t k = 0; k < c[i].size() && k < c[j].size(); k++)
					{
						double a = c[i][k], b = c[j][k];
						if (!std::isfinite(a) || !std::isfinite(b))
						{
							continue;
						}
						dot += a * b;
						ii += a * a;
						jj += b * b;
						dist += (a - b) * (a - b);
					}
					double v = 0;
					if (this->useCorrelation)
					{
						v = (i == j) ? 1 : dot / std::sqrt(ii * jj);
					}
					else
					{
						v = std::sqrt(dist);
					}
					m[i][j] = std::isfinite(v) ? v : 0;
				}
			}
			return m;
		}
	};

	template <class G>
	class ClusterOfKind : public ClusterSVD<G>, public KelvoCluster
	{
	public:
		explicit ClusterOfKind(const G &group) : ClusterSVD<G>(group) {}

		int displayableDimensions() override
		{
			return 3;
		}

		size_t version() const override
		{
			return this->versionCount();
		}

		size_t rows() const override
		{
			return this->resultRows();
		}

		size_t columns() const override
		{
			return this->resultColumns();
		}

		glm::vec3 point(int i) const override
		{
			return Cluster<G>::point(i);
		}

		void setShownAxis(int k, size_t axis) override
		{
			this->setAxis(k, axis);
		}

		void calculateInverse() override
		{
			ClusterSVD<G>::calculateInverse();
		}

		void setSubtractAverage(bool subtract) override
		{
			Cluster<G>::setSubtractAverage(subtract);
		}

		std::string value_desc(int row, int col) const override
		{
			std::ostringstream out;
			out << this->result(row, col);
			return out.str();
		}
	};

	class TorsionCluster : public ClusterOfKind<MetadataGroup>
	{
	public:
		using ClusterOfKind<MetadataGroup>::ClusterOfKind;

		std::string csvFirstLine() const override
		{
			return "torsion_id,torsion(degrees)";
		}

		std::string csvLine(int axis, int i) override;
	};

	class PositionalCluster : public ClusterOfKind<PositionalGroup>
	{
	public:
		using ClusterOfKind<PositionalGroup>::ClusterOfKind;

		std::string csvFirstLine() const override
		{
			return "atom_id,position_change(xyz),magnitude";
		}

		std::string csvLine(int axis, int i) override;
	};
}

#endif
