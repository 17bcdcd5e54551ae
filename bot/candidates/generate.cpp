/*
 * Turns the assessed situation into the ordered list of actions that the decision rates one by one
 * until its time runs out, so an earlier place in the list is a better chance of being rated. Our
 * own position, phase and cooldowns come from the observation, while enemy fighters and knives
 * come from the predicted present and the chase follows the target's track. The current phase
 * decides how far generation goes: a busy fighter returns early with the idle action, a dashing
 * one may add kicks, and kicks, throws and dashes need the idle phase. The knife chosen by the
 * assessment rides along on moves and kicks, so one action can both act and recall.
 */
#include "bot/candidates/candidates.hpp"

#include "bot/common.hpp"
#include "bot/model/safe_move.hpp"
#include "rules/walls.hpp"

namespace kavro::bot {
using detail::enemy_seat;
using detail::in_play;
using detail::wall_between;
using detail::len_of;
using detail::unit_or_zero;

namespace {

// The kind keeps the default of Action. The vector is stored as given, so callers pass a unit
// direction, or zero to stand still.
Action move_cand(i64 mx, i64 my, i64 skill, i64 knife) {
    Action a;
    a.move_x = mx;
    a.move_y = my;
    a.skill = skill;
    a.knife = knife;
    return a;
}

}  // namespace

template <class List>
void gen_candidates(const World& w, const Tick& tk, const Params& p, const Situation& st, List& out) {
    const GameInfo& gi = tk.gi;
    const Config& cfg = tk.cfg;
    const Obs& obs = tk.obs;
    const Game& now = tk.now;
    const NavGrid& nav = w.nav;
    const Map& map = tk.map();
    const int own = tk.own;
    const Fighter& me = tk.me;
    const i64 ox = me[fs::x], oy = me[fs::y], tick = obs.tick;
    const i64 phase = me[fs::phase];
    const int pseats = tk.seats();
    const int oseats = tk.obs_seats;
    const int kn = tk.kn;

    // Step 0: a rewind to a destination that will still be standing.
    if (me[fs::rewind_cd] == 0 && me[fs::mark_set] == 0 && tick > 0 && (me[fs::mark_x] != 0 || me[fs::mark_y] != 0) &&
        (phase == PH_IDLE || (cfg.REWIND_ANY != 0 && phase != PH_REWIND)) &&
        detail::walkable_at(gi, me[fs::mark_x], me[fs::mark_y], tick + cfg.REWIND_DUR)) {
        // The rewind must be the first entry: forced_candidates looks for it at index 0 and then
        // has the idle action behind it rated as well, whatever the time. The landing spot is
        // checked at tick + REWIND_DUR, since the walkable area can differ by then.
        Action a;
        a.skill = SKILL_REWIND;
        out.add(a, CandSrc::rewind);
    }

    // Step 1: busy phases get the idle candidate only (plus dash kicks).
    if (phase == PH_KICK_PRE || phase == PH_KICK_POST || phase == PH_KNOCKED || phase == PH_REWIND) {
        out.add(Action{}, CandSrc::idle);
        return;
    }
    if (phase == PH_DASH) {
        out.add(Action{}, CandSrc::idle);
        const i64 t = me[fs::phase_timer];
        // Kicks are offered only in one window of the phase timer, with the lower end excluded:
        // with DASH_POST 2 and DASH_T 4 that is t from 3 to 6.
        if (cfg.DASH_POST < t && t <= cfg.DASH_POST + cfg.DASH_T && me[fs::safe] == 0 && oseats >= 1) {
            for (int s = 0; s < pseats; ++s) {
                const Fighter& e = now.fighters[s];
                if (!enemy_seat(gi, own, s) || !in_play(e)) continue;
                if (len_of(e[fs::x] - ox, e[fs::y] - oy) > cfg.KICK_REACH + p.dash_kick_slack) continue;
                Action a;
                a.kind = ACT_KICK;
                a.dir_x = e[fs::x] - ox;
                a.dir_y = e[fs::y] - oy;
                out.add(a, CandSrc::dash_kick);
            }
        }
        return;
    }

    // Main sequence. The recall rider lets a move call a knife back too.
    const bool rider = phase == PH_IDLE && st.recall_knife != -1;
    // With the rider on, the idle action and all sixteen moves carry the recall; no plain copies
    // are added beside them.
    const i64 r_skill = rider ? SKILL_RECALL : 0, r_knife = rider ? st.recall_knife : 0;
    out.add(move_cand(0, 0, r_skill, r_knife), CandSrc::idle);
    for (int i = 0; i < 16; ++i) out.add(move_cand(w.dir_cos[i], w.dir_sin[i], r_skill, r_knife), CandSrc::move);
    // A zero dodge vector would only repeat the idle action.
    if (st.dodge && (st.dodge_x != 0 || st.dodge_y != 0)) {
        i64 ux = 0, uy = 0;
        unit_or_zero(st.dodge_x, st.dodge_y, ux, uy);
        out.add(move_cand(ux, uy, r_skill, r_knife), CandSrc::dodge);
    }
    // The range check keeps a missing target (-1) from indexing the tracks.
    const EnemyTrack* target = st.target >= 0 && st.target < kMaxSeats ? &w.tracks[st.target] : nullptr;
    i64 vx = 0, vy = 0;
    if (target && nav.dir_to(ox, oy, target->x, target->y, vx, vy)) {
        i64 ux = 0, uy = 0;
        unit_or_zero(vx, vy, ux, uy);
        out.add(move_cand(ux, uy, r_skill, r_knife), CandSrc::chase);
    }

    // Stand where a returning knife will pass through the target.
    if (target && target->seen && cfg.KNIVES > 0) {
        const Fighter& tf = now.fighters[st.target];
        for (int k = 0; k < kn; ++k) {
            const Knife& K = now.knives[own][k];
            const i64 rd = K[ks::recall_delay];
            // A knife on the ground counts only if this very action could call it back.
            const bool lying = K[ks::state] == KN_GROUND && phase == PH_IDLE && me[fs::recall_cd] == 0;
            if (K[ks::state] != KN_RETURNING && !(rd >= 1 && rd <= p.strike_recall_delay) && !lying) continue;
            const i64 tx = tf[fs::x], ty = tf[fs::y];
            const i64 fx = tx + p.strike_lead * tf[fs::vx], fy = ty + p.strike_lead * tf[fs::vy];
            const i64 kx = K[ks::x], ky = K[ks::y];
            const i64 dk = len_of(kx - fx, ky - fy), dme = len_of(kx - ox, ky - oy);
            i64 hx = 0, hy = 0;
            // Skipped are knives too close to the target, knives that would reach us well before
            // passing it, and walls between knife and target. dk is the divisor below, so
            // strike_min_dist has to stay above zero.
            if (dk < p.strike_min_dist || dme < dk - p.strike_me_slack || seg_wall(map, kx, ky, tx, ty, hx, hy))
                continue;
            // The goal lies on the ray from the knife through the led target, strike_beyond
            // farther from the knife than we are now. With the knife at x = 0, the target at 1000,
            // dme 1500 and strike_beyond 200, gx is 1700, which puts the target between us and the
            // knife.
            const i64 gx = kx + rdiv((fx - kx) * (dme + p.strike_beyond), dk),
                      gy = ky + rdiv((fy - ky) * (dme + p.strike_beyond), dk);
            if (gx == ox && gy == oy) continue;
            Dir m;
            unit_or_zero(gx - ox, gy - oy, m.x, m.y);
            m = safe_move_dir(w, tk, ox, oy, tick, m);
            i64 sk = 0, kk = 0;
            if (phase == PH_IDLE) {
                // Standing in line is pointless unless this knife comes back, so a lying knife
                // replaces the rider's choice. A knife already returning or waiting out its delay
                // needs no call, and the rider keeps its own.
                if (K[ks::state] == KN_GROUND && rd == 0 && me[fs::recall_cd] == 0) sk = SKILL_RECALL, kk = k;
                else sk = r_skill, kk = r_knife;
            }
            out.add(move_cand(m.x, m.y, sk, kk), CandSrc::strike);
        }
    }

    // Head for the amp when it lies there or is about to appear.
    if (obs.amp_present != 0 || (obs.amp_next_tick >= 0 && obs.amp_next_tick - tick <= p.amp_soon_cands)) {
        // The amp's place is the centre of the map. A negative amp_next_tick never counts as soon.
        const i64 cx = centre_x(map), cy = centre_y(map);
        if (nav.dir_to(ox, oy, cx, cy, vx, vy)) {
            i64 ux = 0, uy = 0;
            unit_or_zero(vx, vy, ux, uy);
            out.add(move_cand(ux, uy, r_skill, r_knife), CandSrc::amp);
        }
    }
    if (phase != PH_IDLE) return;

    // Throws sit inside this block too, so while our own safe time runs neither kicks nor throws
    // are offered, only moves and dashes.
    if (me[fs::safe] == 0 && oseats >= 1) {
        for (int s = 0; s < oseats; ++s) {
            const Fighter& e = now.fighters[s];
            if (s >= pseats || !enemy_seat(gi, own, s) || !in_play(e)) continue;
            // The enemy must be in reach where it stands, and its position kick_lead ticks ahead
            // must be too, with some slack; the kick is aimed at the later point.
            const i64 fx = e[fs::x] + p.kick_lead * e[fs::vx], fy = e[fs::y] + p.kick_lead * e[fs::vy];
            if (!detail::in_kick_reach(cfg, e[fs::x] - ox, e[fs::y] - oy, p.kick_cand_margin) ||
                len_of(fx - ox, fy - oy) > cfg.KICK_REACH + p.kick_cand_slack)
                continue;
            Action a;
            a.kind = ACT_KICK;
            a.dir_x = fx - ox;
            a.dir_y = fy - oy;
            if (st.recall_knife != -1) a.skill = SKILL_RECALL, a.knife = st.recall_knife;
            out.add(a, CandSrc::kick);
            if (me[fs::recall_cd] != 0) continue;
            for (int k = 0; k < kn; ++k) {
                const Knife& K = now.knives[own][k];
                if ((K[ks::state] != KN_FLYING && K[ks::state] != KN_GROUND) || K[ks::recall_delay] != 0 ||
                    k == st.recall_knife)
                    continue;
                // A second version of the same kick calls back the first other knife that can be
                // recalled. The break limits this to one extra candidate per enemy.
                Action b = a;
                b.skill = SKILL_RECALL;
                b.knife = k;
                out.add(b, CandSrc::kick_recall);
                break;
            }
        }
        if (me[fs::throw_cd] == 0 && me[fs::knives_in_hand] > 0) add_throws(w, tk, p, st, out);
    }

    if (me[fs::dash_cd] == 0) {
        for (int j = 0; j < 8; ++j) {
            Action a;
            // Every second of the sixteen move directions is used, so j = 3 reads index 6. Move
            // and dash direction are kept the same.
            a.move_x = a.dir_x = w.dir_cos[2 * j];
            a.move_y = a.dir_y = w.dir_sin[2 * j];
            a.kind = ACT_DASH;
            // The assessment picks no knife while we are hidden with one in hand, so the hidden
            // test matters here only for an empty hand.
            if (st.recall_knife != -1 && !st.hidden) a.skill = SKILL_RECALL, a.knife = st.recall_knife;
            out.add(a, CandSrc::dash);
        }
    }
}

// The traced decision builds apart (KAVRO_TRACE_INST, see bot/CMakeLists.txt).
#ifdef KAVRO_TRACE_INST
template void gen_candidates(const World&, const Tick&, const Params&, const Situation&, SrcCandList&);
#else
// The template body is visible only in this source, so callers using a CandList, such as the
// inline wrapper in the header, link against this instantiation.
template void gen_candidates(const World&, const Tick&, const Params&, const Situation&, CandList&);
#endif

}  // namespace kavro::bot
