/*
 * Writes a report from ready-made data: the two section methods fill one string stream, and
 * report() then prints it with a single call. The data and the output stream are held by
 * reference, so both must outlive the Reporter.
 */
#include "app/Reporter.h"

#include "core/utils/Line.h"

Reporter::Reporter(const ReportData &data, std::ostream &out)
: _data(data), _stream(out)
{
	if (!_data.userDir.empty())
	{
		print_whole("Reading data from: " + _data.userDir + "\n\n", _stream);
	}
}

void Reporter::report()
{
	// Emptied first, so a second report() does not repeat the text of the first.
	_out.str("");
	reportEntities();
	reportModels();
	print_whole(_out.str(), _stream);
}

void Reporter::reportEntities()
{
	_out << "ENTITIES\n";
	_out << "========\n";
	_out << "No. of entities: " << _data.entities.size() << "\n";
	// The number printed here is the index that the models section uses for the same entity.
	for (size_t d = 0; d < _data.entities.size(); d++)
	{
		const ReportEntity &e = _data.entities[d];
		_out << "Entity " << d << ": " << e.name << "\n";
		if (e.hasSequence)
		{
			_out << "    No. of residues: " << e.sequence.length() << "\n";
			_out << "    Sequence: " << e.sequence << "\n";
		}
		_out << "    No. of models: " << e.models.size() << "\n";
		_out << "    Models: [index, name, no. of molecules]\n";
		for (size_t i = 0; i < e.models.size(); i++)
		{
			_out << "        Model " << i << ": " << e.models[i].model
			     << " (" << e.models[i].molecules << ")\n";
		}
		_out << "\n";
	}
	_out << "\n";
}

void Reporter::reportModels()
{
	_out << "MODELS\n";
	_out << "======\n";
	_out << "No. of models: " << _data.models.size() << "\n";
	_out << "[R: refined, NR: not refined]\n";
	for (size_t i = 0; i < _data.models.size(); i++)
	{
		const ReportModel &m = _data.models[i];
		_out << "Model " << i << ": " << m.name << "\n";
		for (size_t j = 0; j < _data.entities.size(); j++)
		{
			_out << "    Entity " << j << " (" << _data.entities[j].name
			     << "): ";
			// A model may have fewer lists than there are entities; the entity's line is still
			// printed, with nothing after the colon.
			if (j < m.perEntity.size())
			{
				const auto &list = m.perEntity[j];
				for (size_t k = 0; k < list.size(); k++)
				{
					// A refined molecule "A" and an unrefined "B" come out as "A [R], B [NR]".
					_out << (k > 0 ? ", " : "") << list[k].id
					     << (list[k].refined ? " [R]" : " [NR]");
				}
			}
			_out << "\n";
		}
	}
	_out << "\n";
}
