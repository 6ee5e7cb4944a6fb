// The peephole pass's rewrites that keep values in registers: a FLOAT or
// DOUBLE call result stored from ST(0), a value stored from EAX, EDX or ST(0)
// and taken from that register by the next quadruple (pushed, loaded, or as
// the second operand of an integer operation), and a DOUBLE kept in ST(0)
// across integer code for the comparison that reads it. The rounding of
// every stored FLOAT or DOUBLE stays the one of the templates.
#include <cstring>
#include <string>

#include "compiler/back/peephole_plan.h"

namespace compiler {

using namespace peephole;

namespace {

int placeholderCount(const std::string& text, int n) {
  int count = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if ((text[i] == '%' || text[i] == '#') && text[i + 1] == '0' + n) ++count;
  return count;
}

}  // namespace

// The trailing store of a rewrite's text into placeholder 3 and the register
// that held the value.
CMachineCode::RewritePlan::Carrier CMachineCode::RewritePlan::trailingStore(const std::string& text, size_t* length) {
  static const struct {
    const char* piece;
    Carrier carrier;
  } kStores[] = {{"(MOV_X_EAX)%3", kEax}, {"(MOV_X_EDX)%3", kEdx}, {"(FSTP_X)%3", kST0Double},
                 {"(DFSTP_X)%3", kST0Float}};
  for (const auto& store : kStores)
    if (endsWith(text, store.piece)) {
      *length = strlen(store.piece);
      return store.carrier;
    }
  return kNoCarrier;
}

// A FLOAT or DOUBLE call result that takeResultFromST0 will store from
// ST(0): its fstp as a rewrite, which carriedInRegister may leave out or
// make without a pop. The result of a call is no value loaded as it is (a
// library function may return more bits than the type holds).
void CMachineCode::RewritePlan::callResultFromST0(size_t i) {
  if (i == 0) return;
  const Quadruple& q = m_qs[i];
  if (!takesResultFromST0(m_qs[i - 1], q)) return;
  Rewrite& r = m_rewrites[i];
  r.kind = Rewrite::kText;
  r.text = q.operand[2].type().equalsText("FLOAT") ? "(DFSTP_X)%3" : "(FSTP_X)%3";
  r.values[2] = q.values[2];
  r.flags[2] = q.flags[2];
  if (q.operand[2].known) r.names[2] = q.operand[2].text.str();
}

// Values passed in a register from one quadruple to the next. The store is
// left out when the value is a temporary that nothing else reads; otherwise
// it stays and only the load of the next quadruple goes.
void CMachineCode::RewritePlan::carriedInRegister(size_t i) {
  Rewrite& r = m_rewrites[i];
  if (r.kind != Rewrite::kText || r.names[2].empty()) return;
  size_t storeLength = 0;
  const Carrier carrier = trailingStore(r.text, &storeLength);
  if (carrier == kNoCarrier) return;
  const Carried value{i, carrier, storeLength, r.names[2], passableName(r.names[2])};
  // The next quadruple that emits code, reached from here only.
  const size_t k = nextEmitting(i + 1);
  if (k >= m_count || isTarget(k)) return;
  if (pushedFromEax(value, k) || pushedFromST0(value, k)) return;
  takenByNext(value, k);
}

// A LONG, POINTER or FIXED value in EAX pushed by quadruple k.
bool CMachineCode::RewritePlan::pushedFromEax(const Carried& v, size_t k) {
  Rewrite& c = m_rewrites[k];
  const mfc_rep::String& pushed = m_qs[k].operand[2].type();
  if (c.kind != Rewrite::kNone || !m_qs[k].op.equalsText("PUSH") || v.carrier != kEax ||
      m_qs[k].operand[2].text.str() != v.name ||
      !(pushed.equalsText("LONG") || pushed.equalsText("POINTER") || pushed.equalsText("FIXED")))
    return false;
  c.kind = Rewrite::kPushEax;
  Rewrite& r = m_rewrites[v.from];
  if (v.dropStore) r.text.erase(r.text.size() - v.storeLength);
  return true;
}

// A DOUBLE or FLOAT pushed from ST(0), also across the pushes of integer
// arguments (through EAX) before it: fstp onto the stack rounds it as the
// store into the temporary did.
bool CMachineCode::RewritePlan::pushedFromST0(const Carried& v, size_t k) {
  size_t push = k;
  if (v.carrier == kST0Double || v.carrier == kST0Float)
    while (push + 1 < m_count && !isTarget(push + 1) && pushesInteger(push, v.name)) ++push;
  const mfc_rep::String& pushed = m_qs[push].operand[2].type();
  if (m_rewrites[push].kind != Rewrite::kNone || !m_qs[push].op.equalsText("PUSH") ||
      m_qs[push].operand[2].text.str() != v.name ||
      !((v.carrier == kST0Double && pushed.equalsText("DOUBLE")) ||
        (v.carrier == kST0Float && pushed.equalsText("FLOAT"))))
    return false;
  m_rewrites[push].kind = Rewrite::kPushST0;
  Rewrite& r = m_rewrites[v.from];
  if (v.dropStore)
    r.text.erase(r.text.size() - v.storeLength);
  else
    r.text.replace(r.text.size() - v.storeLength, v.storeLength, v.carrier == kST0Double ? "(FST_X)%3" : "(DFST_X)%3");
  return true;
}

// Quadruple `at` pushes an integer argument other than `name` through EAX.
bool CMachineCode::RewritePlan::pushesInteger(size_t at, const std::string& name) const {
  const mfc_rep::String& type = m_qs[at].operand[2].type();
  return m_rewrites[at].kind == Rewrite::kNone && m_qs[at].op.equalsText("PUSH") && m_qs[at].operand[2].known &&
         m_qs[at].operand[2].text.str() != name &&
         (type.equalsText("LONG") || type.equalsText("POINTER") || type.equalsText("FIXED") ||
          type.equalsText("CHAR") || type.equalsText("SHORT"));
}

// The value taken from its register by the text of quadruple k in place of
// a load; the store before goes where nothing reads the temporary any more.
void CMachineCode::RewritePlan::takenByNext(const Carried& v, size_t k) {
  Rewrite& r = m_rewrites[v.from];
  Rewrite& c = m_rewrites[k];
  if (c.kind != Rewrite::kText) return;
  int uses = 0;
  for (int m = 1; m <= 3; ++m)
    if (c.names[m - 1] == v.name) uses += placeholderCount(c.text, m);
  if (uses == 0 || (v.dropStore && uses != 1)) return;
  // A temporary that the next quadruple reads once and then overwrites with
  // its own result (a pointer moved on by ADD, say): the store before is
  // dead as well.
  size_t consumerStore = 0;
  const int resultPlaceholders = c.names[2] == v.name ? placeholderCount(c.text, 3) : 0;
  const bool overwritten = !v.dropStore && find(v.name) && resultPlaceholders == 1 && uses == 2 &&
                           !readsResult(m_qs[k].op) && trailingStore(c.text, &consumerStore) != kNoCarrier;
  // Or it is read here for the last time, as the temporary's code runs.
  const int consumerReads = uses - (readsResult(m_qs[k].op) ? 0 : resultPlaceholders);
  const bool lastRead = !v.dropStore && !overwritten && consumerReads == 1 && lastUseInStraightLife(v.name, k);
  const std::string& t = c.text;
  size_t start = 0;
  if (startsWith(t, "B9") && t.size() >= 10 && t.find_first_of("%#(") >= 10) start = 10;
  const bool inST0 = v.carrier == kST0Double || v.carrier == kST0Float;
  bool replaced = false;
  for (int at = 1; at <= 3 && !replaced; ++at) {
    if (c.names[at - 1] != v.name) continue;
    replaced = inST0 ? loadFromST0(v, c, at, start) : loadFromRegister(v, k, at, start);
  }
  if (!replaced) return;
  if (v.dropStore || overwritten || lastRead) {
    r.text.erase(r.text.size() - v.storeLength);
  } else if (inST0) {
    // The value stays in ST(0): stored without a pop.
    r.text.replace(r.text.size() - v.storeLength, v.storeLength, v.carrier == kST0Double ? "(FST_X)%3" : "(DFST_X)%3");
  }
}

// The value in ST(0) read by placeholder `at` of text c from `start` on:
// its load goes (or, for a comparison that reads it from memory, the other
// operand is loaded on top and fcompp compares them). False when nothing
// was replaced.
bool CMachineCode::RewritePlan::loadFromST0(const Carried& v, Rewrite& c, int at, size_t start) {
  const Rewrite& r = m_rewrites[v.from];
  std::string& t = c.text;
  size_t from = start;
  if (t.compare(from, 11, "(MOV_ESI_P)") == 0 && from + 13 <= t.size() && t[from + 11] == '%' &&
      t[from + 12] != '0' + at)
    from += 13;
  const bool throughEsi = from > 0 && t.compare(from - 13, 11, "(MOV_ESI_P)") == 0;
  const bool isDouble = v.carrier == kST0Double;
  const std::string load = std::string(isDouble ? "(FLD_X)%" : "(DFLD_X)%") + char('0' + at);
  // A comparison that reads the value from memory: the other operand is
  // loaded on top of it and fcompp compares the two and pops both, as fcomp
  // did.
  const int other = at == 1 ? 2 : 1;
  const std::string first = std::string(isDouble ? "(FLD_X)%" : "(DFLD_X)%") + char('0' + other);
  const std::string compare = first + (isDouble ? "(FCOMP_X)%" : "(DFCOMP_X)%") + char('0' + at);
  if (at != 3 && from == 0 && r.exactInST0 && c.names[other - 1] != v.name && startsWith(t, compare)) {
    t.replace(0, compare.size(), first + "DED9");
    return true;
  }
  if (t.compare(from, load.size(), load) != 0) return false;
  // Rounded as before: a value loaded as it is, or stored again at once with
  // the same width (into a variable, or through the pointer in ESI).
  const std::string rest = t.substr(from + load.size());
  const std::string store = isDouble ? "(FSTP_X)%3" : "(DFSTP_X)%3";
  const std::string storeThroughEsi = isDouble ? "DD1E" : "D91E";
  const bool storedAtOnce = (from == 0 && rest == store) || (throughEsi && rest == storeThroughEsi);
  if (!r.exactInST0 && !storedAtOnce) return false;
  t.erase(from, load.size());
  // What it leaves in ST(0) is now the value carried in, no longer one
  // loaded as it is.
  c.exactInST0 = c.exactInST0 && r.exactInST0;
  return true;
}

// The value in EAX or EDX read by placeholder `at` of the text of
// quadruple k from `from` on: a load through a pointer in EAX, a move into
// a register, or the second operand of an integer operation. False when
// nothing was replaced.
bool CMachineCode::RewritePlan::loadFromRegister(const Carried& v, size_t k, int at, size_t from) {
  Rewrite& c = m_rewrites[k];
  std::string& t = c.text;
  static const struct {
    const char* piece;
    const char* fromEax;
    const char* fromEdx;
  } kLoads[] = {{"(MOV_EAX_X)%", "", "8BC2"},
                {"(MOV_ECX_X)%", "8BC8", "8BCA"},
                {"(MOV_EDX_X)%", "8BD0", ""},
                {"(MOV_ESI_P)%", "8BF0", "8BF2"}};
  // A load through a pointer in EAX needs no ESI: [eax] in its place.
  if (v.carrier == kEax && m_qs[k].op.equalsText("GETPVALUE") && from == 0) {
    const std::string load = std::string("(MOV_ESI_P)%") + char('0' + at);
    for (const char* through : {"8B06", "668B06", "8A06", "DD06", "D906"}) {
      if (t.compare(0, load.size() + strlen(through), load + through) != 0) continue;
      std::string direct = through;
      direct.replace(direct.size() - 2, 2, "00");
      t.replace(0, load.size() + strlen(through), direct);
      return true;
    }
  }
  for (const auto& l : kLoads) {
    const std::string load = std::string(l.piece) + char('0' + at);
    if (t.compare(from, load.size(), load) != 0) continue;
    t.replace(from, load.size(), v.carrier == kEax ? l.fromEax : l.fromEdx);
    return true;
  }
  // The value as the second operand that an integer operation takes from
  // memory: with it in EAX the operation reads the first operand from memory
  // instead (a subtraction through ECX); with it in EDX the operation takes
  // EDX.
  if (at != 2 || from != 0) return false;
  for (const MemoryOperation& m : kMemoryOperations) {
    const std::string head = std::string("(MOV_EAX_X)%1") + m.memoryOpcode;
    if (t.size() < head.size() + 4 || t.compare(0, head.size(), head) != 0 || t.compare(head.size() + 2, 2, "%2") != 0)
      continue;
    const std::string modrm = t.substr(head.size(), 2);
    if (modrm != "85" && modrm != "83") continue;
    std::string direct;
    if (v.carrier == kEdx)
      direct = head + "C2";
    else if (std::strcmp(m.memoryOpcode, "2B") == 0)
      direct = "8BC8(MOV_EAX_X)%12BC1";
    else
      direct = memoryForm(m.memoryOpcode, 0, c.flags[0]) + "%1";
    t.replace(0, head.size() + 4, direct);
    return true;
  }
  return false;
}

// A DOUBLE loaded as it is and compared with a value loaded after it: it
// stays in ST(0) across the integer quadruples between, the other value is
// loaded on top of it, and fcompp compares the two (after fxch where the
// loaded one is the first operand), as the compare with the reloaded value
// did. Only across quadruples that touch no x87 register and call nothing.
void CMachineCode::RewritePlan::doubleKeptForComparison(size_t at) {
  Rewrite& c = m_rewrites[at];
  if (c.kind != Rewrite::kText || isTarget(at)) return;
  std::string& t = c.text;
  // ST(0) holds the other value as the comparison begins; the one named by
  // placeholder m is read from memory.
  int m = 0;
  bool swap = false;
  if (t.size() > 13 && startsWith(t, "(FLD_X)%") && t.compare(9, 4, "DED9") == 0) {
    m = t[8] - '0';
    swap = true;
  } else if (t.size() > 11 && startsWith(t, "(FCOMP_X)%")) {
    m = t[10] - '0';
  }
  if (m < 1 || m > 2 || c.names[m - 1].empty() || c.names[2 - m].empty()) return;
  const std::string& name = c.names[m - 1];
  if (!passableName(name) || c.names[2 - m] == name) return;
  // The quadruple that loads the other value, then integer quadruples back
  // to the one that stores the value compared from memory.
  size_t j = at;
  while (j > 0 && !isTarget(j) && m_rewrites[j - 1].kind == Rewrite::kText && m_rewrites[j - 1].text.empty()) --j;
  if (j == 0 || isTarget(j)) return;
  --j;
  const std::string& load = m_rewrites[j].text;
  if (m_rewrites[j].kind != Rewrite::kText || (load != "DD00" && load != "(FLD_X)%1" && load != "(MOV_ESI_P)%1DD06"))
    return;
  size_t i = j;
  bool clear = true;
  while (i > 0 && clear) {
    if (isTarget(i)) clear = false;
    --i;
    if (!clear || m_rewrites[i].kind != Rewrite::kText) {
      clear = false;
      break;
    }
    if (m_rewrites[i].names[2] == name) break;
    if (!m_rewrites[i].text.empty() && !integerOnly(m_qs[i])) clear = false;
  }
  Rewrite& r = m_rewrites[i];
  size_t storeLength = 0;
  if (!clear || r.names[2] != name || !r.exactInST0 || trailingStore(r.text, &storeLength) != kST0Double ||
      !endsWith(r.text, "(FSTP_X)%3") || i + kReaderDistance < at)
    return;
  r.text.erase(r.text.size() - storeLength);
  const size_t piece = swap ? 13 : 11;
  t.replace(0, piece, swap ? "D9C9DED9" : "DED9");
}

// An integer step that touches no x87 register and calls nothing: ADD, SUB,
// EQU or CONV of LONG and POINTER values, or a pointer step over an array.
bool CMachineCode::RewritePlan::integerOnly(const Quadruple& x) {
  const bool pointerStep = x.op.equalsText("P_ADD") || x.op.equalsText("P_SUB");
  const bool integerOp =
      x.op.equalsText("ADD") || x.op.equalsText("SUB") || x.op.equalsText("EQU") || x.op.equalsText("CONV");
  if (!pointerStep && !integerOp) return false;
  for (const Operand& o : x.operand) {
    const mfc_rep::String& type = o.type();
    if (!o.text.isEmpty() && !type.equalsText("LONG") && !type.equalsText("POINTER") &&
        !(pointerStep && o.known && type.equalsText("ARRAY")))
      return false;
  }
  return true;
}

}  // namespace compiler
