/*
 * Parses a flat block of doubles into Tables and shares the result between callers through a small
 * cache guarded by a mutex. acquireTables looks up the circuit and data block first and runs
 * loadTables only on a miss, storing nothing unless the whole block was used. Callers share
 * ownership, so tables outlive their cache entry while somebody holds them.
 */
#include "engine/mu/Tables.h"

#include "engine/mu/ModelData.h"

#include <cstring>
#include <mutex>

namespace brivane::mu
{
namespace
{

constexpr std::size_t pairValues = 6;
constexpr std::size_t sectionHeader = 6;
constexpr std::size_t tableCacheSize = 4;

struct TableCache
{
    std::mutex mutex;
    std::vector<TableCacheEntry> entries;
};

TableCache& tableCache()
{
    static TableCache cache;
    return cache;
}

// The bytewise comparison tells 0.0 from -0.0. The source is matched by address and length, so
// data altered in place would still hit the old entry.
bool sameKey(const TableCacheEntry& entry, const Circuit& key, std::span<const double> source) noexcept
{
    return std::memcmp(&entry.key, &key, sizeof(Circuit)) == 0 && entry.source.data() == source.data() &&
           entry.source.size() == source.size();
}

} // namespace

TableLoadResult loadTables(Tables& tables, std::span<const double> data)
{
    TableLoadResult result;
    if (data.size() < pairValues)
        return result;

    tables.pairA = {data[0], data[1]};
    tables.pairB = {data[2], data[3]};
    tables.pairC = {data[4], data[5]};
    std::size_t at = pairValues;

    for (auto& curve : tables.curves)
    {
        // at never passes data.size(), since each accepted count fits in what remains, so this
        // unsigned subtraction cannot wrap.
        if (data.size() - at < sectionHeader)
            break;
        const double* header = data.data() + at;
        const double segmentField = header[4], countField = header[5];
        const std::size_t remaining = data.size() - at - sectionHeader;
        // Range checks before the conversions, which a wild value would make undefined.
        if (!(segmentField >= 1.0 && segmentField < 2147483648.0 && countField >= 0.0 &&
              countField <= (double)remaining))
            break;
        const auto segments = (int32_t)segmentField;
        const auto count = (std::int64_t)countField;
        // Five segments need at least 20 coefficients; the product is taken in 64 bits because 4 *
        // segments can exceed int32_t. Surplus coefficients are kept and skipped over with the
        // section.
        if (count < 4 * (std::int64_t)segments)
            break;

        curve.rangeA = header[0];
        curve.rangeB = header[1];
        curve.scale = header[2];
        curve.offset = header[3];
        curve.segments = segments;
        curve.coefficients.assign(header + sectionHeader, header + sectionHeader + count);
        at += sectionHeader + (std::size_t)count;
        ++result.sections;
    }

    result.consumed = at;
    result.complete = result.sections == (int)tables.curves.size() && at == data.size();
    return result;
}

bool acquireTables(const Circuit& key, std::span<const double> modelData,
                   std::shared_ptr<const Tables>& shared, const Tables*& plain)
{
    auto& cache = tableCache();
    // Held through the build as well, so threads that miss on the same key build it once.
    const std::lock_guard lock(cache.mutex);

    for (const auto& entry : cache.entries)
    {
        if (sameKey(entry, key, modelData))
        {
            shared = entry.tables;
            plain = shared.get();
            return true;
        }
    }

    auto tables = std::make_shared<Tables>();
    if (!loadTables(*tables, modelData).complete)
        return false;

    // A hit does not reorder the entries, so the front is the oldest built, not the least recently
    // used.
    if (cache.entries.size() >= tableCacheSize)
        cache.entries.erase(cache.entries.begin());
    cache.entries.push_back({key, tables, modelData});

    // The cache took its own reference above; moving earlier would have stored a null pointer.
    shared = std::move(tables);
    plain = shared.get();
    return true;
}

bool acquireTables(const Circuit& key, std::shared_ptr<const Tables>& shared, const Tables*& plain)
{
    return acquireTables(key, ModelData::values(), shared, plain);
}

std::vector<Circuit> tableCacheKeys()
{
    auto& cache = tableCache();
    const std::lock_guard lock(cache.mutex);
    std::vector<Circuit> keys;
    keys.reserve(cache.entries.size());
    for (const auto& entry : cache.entries)
        keys.push_back(entry.key);
    return keys;
}

} // namespace brivane::mu
