// Intrinsic table: each row below names one intrinsic shape over a list of types; the table of
// records is expanded from these rows once, in row order, each row giving one record per type of
// its list. A parameter or result written SL_T stands for the list's type.
#include "Engine/ShaderLang/sl_Intrinsic.h"
#include "Core/log/Assert.h"
#include <algorithm>
#include <cstring>
#include <string_view>

namespace tarnel::sl {

namespace {

// Expands compact rows into a fixed array of function records and answers lookups by name or by
// address. Rows and type lists are compile-time data, and two static checks hold them to the
// record count and to the adjacency of equal names. The first call that needs the table runs its
// constructor, which fills the records in place and notes one run of records per name. The names
// are then sorted for the binary search in find_intrinsics, while is_intrinsic compares addresses
// against the same array.
enum IntrinsicTypeList : u8 {
    sl_list_one, // one record; no list type
    sl_list_t,   // float .. float4, half .. half4
    sl_list_f,   // float .. float4
    sl_list_h,   // half .. half4
    sl_list_any, // the argument types of any()
};

// The four float types come first and the four half types last, because sl_list_types cuts slices
// from this one array: entries 0 to 3 for sl_list_f, 4 to 7 for sl_list_h and all 8 for sl_list_t.
constexpr BaseType sl_types_t[] = {
    BaseType_Float, BaseType_Float2, BaseType_Float3, BaseType_Float4,
    BaseType_Half,  BaseType_Half2,  BaseType_Half3,  BaseType_Half4,
};
// Holds 24 types, so the one row of any() becomes 24 records. Adding a type here changes the
// record total, and IntrinsicCount has to follow.
constexpr BaseType sl_types_any[] = {
    BaseType_Float,    BaseType_Float2,  BaseType_Float3, BaseType_Float4, BaseType_Float2x2, BaseType_Float3x3,
    BaseType_Float4x4, BaseType_Half,    BaseType_Half2,  BaseType_Half3,  BaseType_Half4,    BaseType_Half2x2,
    BaseType_Half3x3,  BaseType_Half4x4, BaseType_Bool,   BaseType_Bool3,  BaseType_Int,      BaseType_Int2,
    BaseType_Int3,     BaseType_Int4,    BaseType_Uint,   BaseType_Uint2,  BaseType_Uint3,    BaseType_Uint4,
};

struct IntrinsicTypes {
    const BaseType* types;
    u32 count;
};

constexpr IntrinsicTypes sl_list_types(IntrinsicTypeList list)
{
    switch (list) {
    case sl_list_t: return {sl_types_t, 8};
    case sl_list_f: return {sl_types_t, 4};
    case sl_list_h: return {sl_types_t + 4, 4};
    case sl_list_any: return {sl_types_any, u32(sizeof(sl_types_any) / sizeof(sl_types_any[0]))};
    // sl_list_one lands here: a count of 1 still yields one record, and the null pointer makes the
    // constructor pass SL_T on as the list type.
    default: return {nullptr, 1};
    }
}

// Placeholder for the list's type; never a real parameter type.
constexpr BaseType SL_T = BaseType_Unknown;

// A row over sl_list_t stands for 8 records, one over sl_list_one for a single record. Rows of
// sl_list_one spell out their types and hold no SL_T, as there would be nothing to replace it
// with.
struct IntrinsicRow {
    const char* name;
    IntrinsicTypeList list;
    BaseType result;
    u32 num_arguments;
    BaseType arguments[Intrinsic::MaxArguments];
};

#define SL_ROW1(name, list, result, a) \
    {                                  \
        name, list, result, 1,         \
        {                              \
            a                          \
        }                              \
    }
#define SL_ROW2(name, list, result, a, b) \
    {                                     \
        name, list, result, 2,            \
        {                                 \
            a, b                          \
        }                                 \
    }
#define SL_ROW3(name, list, result, a, b, c) \
    {                                        \
        name, list, result, 3,               \
        {                                    \
            a, b, c                          \
        }                                    \
    }
#define SL_UNARY_T(name) SL_ROW1(name, sl_list_t, SL_T, SL_T)
#define SL_BINARY_T(name) SL_ROW2(name, sl_list_t, SL_T, SL_T, SL_T)
// Float types take a float scalar in the middle; half types take the list type everywhere.
#define SL_TERNARY_FH(name) \
    SL_ROW3(name, sl_list_f, SL_T, SL_T, BaseType_Float, SL_T), SL_ROW3(name, sl_list_h, SL_T, SL_T, SL_T, SL_T)

// Row order fixes record order, and the running sum of the list lengths gives the offsets: abs
// takes records 0 to 7, acos 8 to 15, any 16 to 39 and less_than 40 to 43.
constexpr IntrinsicRow sl_intrinsic_rows[] = {
    SL_UNARY_T("abs"),
    SL_UNARY_T("acos"),
    SL_ROW1("any", sl_list_any, BaseType_Bool, SL_T),
    SL_ROW2("less_than", sl_list_one, BaseType_Bool3, BaseType_Float3, BaseType_Float3),
    SL_ROW2("less_than", sl_list_one, BaseType_Bool3, BaseType_Half3, BaseType_Half3),
    SL_ROW2("less_than", sl_list_one, BaseType_Bool2, BaseType_Float2, BaseType_Float2),
    SL_ROW2("less_than", sl_list_one, BaseType_Bool, BaseType_Float, BaseType_Float),
    SL_UNARY_T("asin"),
    SL_UNARY_T("atan"),
    SL_BINARY_T("atan2"),
    SL_TERNARY_FH("clamp"),
    SL_UNARY_T("cos"),
    SL_TERNARY_FH("lerp"),
    SL_TERNARY_FH("smoothstep"),
    SL_UNARY_T("floor"),
    SL_UNARY_T("ceil"),
    SL_UNARY_T("frac"),
    SL_BINARY_T("fmod"),
    SL_ROW1("clip", sl_list_t, BaseType_Void, SL_T),
    SL_ROW2("dot", sl_list_f, BaseType_Float, SL_T, SL_T),
    SL_ROW2("dot", sl_list_h, BaseType_Half, SL_T, SL_T),
    SL_ROW2("cross", sl_list_one, BaseType_Float3, BaseType_Float3, BaseType_Float3),
    SL_ROW1("length", sl_list_f, BaseType_Float, SL_T),
    SL_ROW1("length", sl_list_h, BaseType_Half, SL_T),
    SL_BINARY_T("max"),
    SL_BINARY_T("min"),
    SL_ROW2("mul", sl_list_one, BaseType_Float2, BaseType_Float2, BaseType_Float2x2),
    SL_ROW2("mul", sl_list_one, BaseType_Float3, BaseType_Float3, BaseType_Float3x3),
    SL_ROW2("mul", sl_list_one, BaseType_Float4, BaseType_Float4, BaseType_Float4x4),
    SL_ROW2("mul", sl_list_one, BaseType_Float4, BaseType_Float4x4, BaseType_Float4),
    SL_ROW2("mul", sl_list_one, BaseType_Float3, BaseType_Float3x3, BaseType_Float3),
    SL_ROW2("mul", sl_list_one, BaseType_Float2, BaseType_Float2x2, BaseType_Float2),
    SL_ROW2("mul", sl_list_one, BaseType_Float4x4, BaseType_Float4x4, BaseType_Float4x4),
    SL_ROW2("mul", sl_list_one, BaseType_Float3x3, BaseType_Float3x3, BaseType_Float3x3),
    SL_ROW1("transpose", sl_list_one, BaseType_Float2x2, BaseType_Float2x2),
    SL_ROW1("transpose", sl_list_one, BaseType_Float3x3, BaseType_Float3x3),
    SL_ROW1("transpose", sl_list_one, BaseType_Float4x4, BaseType_Float4x4),
    SL_UNARY_T("normalize"),
    SL_BINARY_T("pow"),
    SL_UNARY_T("saturate"),
    SL_UNARY_T("sin"),
    SL_UNARY_T("sqrt"),
    SL_UNARY_T("rsqrt"),
    SL_UNARY_T("rcp"),
    SL_UNARY_T("exp"),
    SL_UNARY_T("exp2"),
    SL_UNARY_T("log"),
    SL_UNARY_T("log2"),
    SL_UNARY_T("ddx"),
    SL_UNARY_T("ddy"),
    SL_UNARY_T("sign"),
    SL_BINARY_T("step"),
    SL_BINARY_T("reflect"),
    SL_ROW2("tex2D", sl_list_one, BaseType_Float4, BaseType_Sampler2D, BaseType_Float2),
    SL_ROW2("tex2Dproj", sl_list_one, BaseType_Float4, BaseType_Sampler2D, BaseType_Float4),
    SL_ROW3("tex2Dlod", sl_list_one, BaseType_Float4, BaseType_Sampler2D, BaseType_Float4, BaseType_Float),
    SL_ROW3("tex2Dlod", sl_list_one, BaseType_Float4, BaseType_Sampler2D, BaseType_Float2, BaseType_Float),
    SL_ROW3("tex2Dlod", sl_list_one, BaseType_Float4, BaseType_Sampler2D, BaseType_Float4, BaseType_Int2),
    SL_ROW2("tex2Dbias", sl_list_one, BaseType_Float4, BaseType_Sampler2D, BaseType_Float4),
    {"tex2Dgrad",
     sl_list_one,
     BaseType_Float4,
     4,
     {BaseType_Sampler2D, BaseType_Float2, BaseType_Float2, BaseType_Float2}},
    SL_ROW3("tex2Dgather", sl_list_one, BaseType_Float4, BaseType_Sampler2D, BaseType_Float2, BaseType_Int),
    {"tex2Dgather",
     sl_list_one,
     BaseType_Float4,
     4,
     {BaseType_Sampler2D, BaseType_Float2, BaseType_Int2, BaseType_Int}},
    SL_ROW1("tex2Dsize", sl_list_one, BaseType_Int2, BaseType_Sampler2D),
    SL_ROW2("tex2Dcmp", sl_list_one, BaseType_Float4, BaseType_Sampler2DShadow, BaseType_Float4),
    SL_ROW3("tex2DMSfetch", sl_list_one, BaseType_Float4, BaseType_Sampler2DMS, BaseType_Int2, BaseType_Int),
    SL_ROW1("tex2DMSsize", sl_list_one, BaseType_Int3, BaseType_Sampler2DMS),
    SL_ROW2("tex3D", sl_list_one, BaseType_Float4, BaseType_Sampler3D, BaseType_Float3),
    SL_ROW2("tex3Dlod", sl_list_one, BaseType_Float4, BaseType_Sampler3D, BaseType_Float4),
    SL_ROW2("tex3Dbias", sl_list_one, BaseType_Float4, BaseType_Sampler3D, BaseType_Float4),
    SL_ROW1("tex3Dsize", sl_list_one, BaseType_Int3, BaseType_Sampler3D),
    SL_ROW2("texCUBE", sl_list_one, BaseType_Float4, BaseType_SamplerCube, BaseType_Float3),
    SL_ROW3("texCUBElod", sl_list_one, BaseType_Float4, BaseType_SamplerCube, BaseType_Float3, BaseType_Float),
    SL_ROW2("texCUBEbias", sl_list_one, BaseType_Float4, BaseType_SamplerCube, BaseType_Float4),
    SL_ROW1("texCUBEsize", sl_list_one, BaseType_Int, BaseType_SamplerCube),
    SL_ROW3("sincos", sl_list_f, BaseType_Void, SL_T, BaseType_Float, SL_T),
    SL_ROW3("sincos", sl_list_h, BaseType_Void, SL_T, SL_T, SL_T),
};

#undef SL_ROW1
#undef SL_ROW2
#undef SL_ROW3
#undef SL_UNARY_T
#undef SL_BINARY_T
#undef SL_TERNARY_FH

constexpr u32 sl_intrinsic_row_count = u32(sizeof(sl_intrinsic_rows) / sizeof(sl_intrinsic_rows[0]));

constexpr u32 sl_count_intrinsic_records()
{
    u32 count = 0;
    for (const IntrinsicRow& row : sl_intrinsic_rows)
        count += sl_list_types(row.list).count;
    return count;
}
// Ties the rows to the array size: a new row over sl_list_t raises the sum by 8 and stops the
// build until IntrinsicCount is raised by 8 too. Without this the constructor could write past the
// end of records.
static_assert(sl_count_intrinsic_records() == IntrinsicCount, "intrinsic rows and record count disagree");

// Rows of one name must follow each other so that a name maps to one run of records.
constexpr bool sl_intrinsic_names_are_contiguous()
{
    for (u32 i = 0; i < sl_intrinsic_row_count; ++i) {
        // j starts at i + 2 because a neighbour at i + 1 cannot be separated. Rows a, b, a fail at
        // i = 0, j = 2: the names match, but row 1, just before j, has another name.
        for (u32 j = i + 2; j < sl_intrinsic_row_count; ++j) {
            // string_view compares the characters and works at compile time; comparing the
            // pointers would compare addresses.
            if (std::string_view(sl_intrinsic_rows[i].name) == sl_intrinsic_rows[j].name &&
                std::string_view(sl_intrinsic_rows[j - 1].name) != sl_intrinsic_rows[j].name)
                return false;
        }
    }
    return true;
}
// The constructor compares a row with the latest name alone, so a split name would get two entries
// and find_intrinsics would return just one of the runs.
static_assert(sl_intrinsic_names_are_contiguous(), "rows of one intrinsic name must be adjacent");

struct IntrinsicName {
    const char* name;
    u32 first;
    u32 count;
};

struct IntrinsicTable {
    Intrinsic records[IntrinsicCount];
    IntrinsicName names[sl_intrinsic_row_count]; // sorted by name
    u32 name_count = 0;

    // Fills names in row order first, since the test for a new name looks at the entry added last,
    // and sorts them once all counts are final.
    IntrinsicTable()
    {
        u32 at = 0;
        for (const IntrinsicRow& row : sl_intrinsic_rows) {
            IntrinsicTypes types = sl_list_types(row.list);
            if (name_count == 0 || std::strcmp(names[name_count - 1].name, row.name) != 0)
                names[name_count++] = {row.name, at, 0};
            // Adds up over the rows of a name: the two rows of clamp bring 4 float and 4 half
            // records, so its count ends at 8.
            names[name_count - 1].count += types.count;
            for (u32 t = 0; t < types.count; ++t) {
                BaseType list_type = types.types ? types.types[t] : SL_T;
                make_record(records[at++], row, list_type);
            }
        }
        TARNEL_ASSERT(at == IntrinsicCount);
        // Only the name entries move. Their first indices stay right because the records keep
        // their row order.
        std::sort(names, names + name_count,
                  [](const IntrinsicName& a, const IntrinsicName& b) { return std::strcmp(a.name, b.name) < 0; });
    }

    // Turns one row and one list type into a Function node with its parameter chain. For the first
    // dot row and float3 the result is float and both parameters are float3.
    static void make_record(Intrinsic& record, const IntrinsicRow& row, BaseType list_type)
    {
        record = Intrinsic();
        Function& function = record.function;
        function.node_type = node_Function;
        function.name = row.name;
        function.return_type.base_type = row.result == SL_T ? list_type : row.result;
        function.num_arguments = i32(row.num_arguments);
        for (u32 i = 0; i < row.num_arguments; ++i) {
            // The parameters live in the record itself and are chained by pointer, so a copied
            // record would still point into the original.
            Argument& argument = record.arguments[i];
            argument.node_type = node_Argument;
            argument.type.base_type = row.arguments[i] == SL_T ? list_type : row.arguments[i];
            argument.type.flags = TypeFlag_Const;
            if (i > 0)
                record.arguments[i - 1].next_argument = &argument;
        }
        function.argument = row.num_arguments ? &record.arguments[0] : nullptr;
    }
};

const IntrinsicTable& sl_intrinsic_table()
{
    // A function-local static is constructed by the first caller while concurrent callers wait for
    // it, so no lock is needed here.
    static const IntrinsicTable table;
    return table;
}

} // namespace

void init_intrinsics()
{
    (void)sl_intrinsic_table();
}

const Intrinsic* get_intrinsics()
{
    return sl_intrinsic_table().records;
}

// A binary search over the sorted names, followed by a step from the name entry to its run in
// records. For clamp, first points at the float version and count is 8.
bool find_intrinsics(const char* name, const Intrinsic*& first, u32& count)
{
    // Both outputs are cleared before the first return, so a null or unknown name leaves a null
    // pointer and a count of 0.
    first = nullptr;
    count = 0;
    if (!name)
        return false;
    const IntrinsicTable& table = sl_intrinsic_table();
    const IntrinsicName* end = table.names + table.name_count;
    const IntrinsicName* it = std::lower_bound(table.names, end, name, [](const IntrinsicName& entry, const char* key) {
        return std::strcmp(entry.name, key) < 0;
    });
    // lower_bound returns the first name not less than the key, which may be a different one: lit
    // lands on log and is turned down here.
    if (it == end || std::strcmp(it->name, name) != 0)
        return false;
    first = table.records + it->first;
    count = it->count;
    return true;
}

// Compares addresses and reads nothing through function, so it can be asked about the nodes of any
// tree. It depends on callers passing the record in the table itself; a copy of a record counts as
// a user function.
bool is_intrinsic(const Function* function)
{
    const Intrinsic* records = sl_intrinsic_table().records;
    const char* begin = reinterpret_cast<const char*>(records);
    const char* end = reinterpret_cast<const char*>(records + IntrinsicCount);
    const char* at = reinterpret_cast<const char*>(function);
    return at >= begin && at < end;
}

} // namespace tarnel::sl
