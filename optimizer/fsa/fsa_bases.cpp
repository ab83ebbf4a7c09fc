// The bases of the availability, placement and temporary families. On a wide unit whose values
// cross blocks, what is available (or placeable, or wanted) at a block is most of what it is at
// the block before, give or take a value or two, and covers a good share of the expressions:
// each block's vector would turn dense, six times per block. Stored instead as its difference
// from a base of its family (a copy of a vector stored a few blocks before), it costs its few
// differing words, and the family a base per stretch of blocks whose vectors stay close to it.
#include "optimizer/fsa/fsa_walk.h"
#include "optimizer/fsa/fsa_words.h"

namespace {

// Vectors narrower than this stay dense: a base and a search per word would cost more than the
// words they save.
constexpr int32_t MIN_WORDS = 32;

struct BaseRow {
    BV ***family;
    int32_t base;  // the base the family's next stores try, held by the row; 0 for none
};
BaseRow Rows[] = {{&Av_In, 0}, {&Av_Out, 0}, {&Xpp_In, 0}, {&Xpp_Out, 0}, {&Ypp_In, 0}, {&Ypp_Out, 0}};

BaseRow *row_of(BV **family) {
    if (!family) return nullptr;
    for (BaseRow &r : Rows)
        if (*r.family == family) return &r;
    return nullptr;
}

// The words a vector may differ from its base by: the base costs its length once per stretch,
// each vector twice its differing words, and a sixteenth of the length balances the two for the
// one or two words a step adds.
int32_t limit_of(const BV *v) { return BV_Nwords(v) / 16 > 4 ? BV_Nwords(v) / 16 : 4; }

bool store_over(BV *v, const BV *value, int32_t base) { return base && BV_Assign_Over_Base(v, value, base, limit_of(v)); }

// Fsa_Store_Over_Base, its own base tried first or not.
bool store(BV **family, BV *v, const BV *value, bool own_first) {
    if (BV_Is_Sparse(value) || BV_Nwords(value) != BV_Nwords(v) || BV_Nwords(v) < MIN_WORDS || v->alloc) return false;
    BaseRow *row = row_of(family);
    if (!row) return false;
    // A value that does not crowd a sparse vector is stored over a fill; a dense vector (an
    // earlier value crowded it) stays dense.
    const uint32_t *own = BV_Base_Words(v);
    // Its own base first (a later sweep stores a value close to the one before), then the one the
    // family's last stores took, else a new one made of the value.
    if (own && own_first && store_over(v, value, v->base)) return true;
    if ((!own && !BV_Is_Sparse(v)) || !Fsa_W_Crowds(value)) return false;
    if (row->base != v->base && store_over(v, value, row->base)) return true;
    int32_t made = BV_Base_Make(value);
    if (!made) return false;
    BV_Base_Release(row->base);
    row->base = made;
    return BV_Assign_Over_Base(v, value, made, BV_Nwords(v)) != 0;
}

}  // namespace

bool Fsa_Store_Over_Base(BV **family, BV *v, const BV *value) { return store(family, v, value, true); }

int32_t Fsa_Store_Based(BV **family, BV *v, const BV *value) {
    int32_t r = BV_Store_Over_Own_Base(v, value, limit_of(v));
    if (r == 0 || r == 1) return r;
    if (r == 2) {
        if (!store(family, v, value, false)) Fsa_W_Put(v, value);
        return 1;
    }
    if (BV_Equal(v, value)) return 0;
    if (!store(family, v, value, true)) Fsa_W_Put(v, value);
    return 1;
}

void Fsa_Drop_Bases(BV **family) {
    for (BaseRow &r : Rows)
        if (!family || *r.family == family) {
            BV_Base_Release(r.base);
            r.base = 0;
        }
}
