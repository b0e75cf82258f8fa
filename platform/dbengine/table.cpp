#include "platform/dbengine/table.h"

#include "platform/core/error.h"

namespace talvik {

namespace {
[[noreturn]] void notYet() {
    throw Error(Error::Kind::Unsupported, "table engine: not available yet");
}
}  // namespace

struct Table::Impl {
    std::string databaseName, tableName, indexName, masterFields;
    TTableType type = TTableType::ttDefault;
    int level = 0;
    bool readOnly = false, exclusive = false, filtered = false;
    TFieldDefs fieldDefs;
    TIndexDefs indexDefs;
    Table* master = nullptr;
    FilterRecordEvent filter;
};

Table::Table(Session* session)
    : session_(session ? session : &Session::Default()), d_(std::make_unique<Impl>()) {}
Table::~Table() = default;

void Table::SetDatabaseName(std::string name) {
    d_->databaseName = std::move(name);
}
const std::string& Table::DatabaseName() const {
    return d_->databaseName;
}
void Table::SetTableName(std::string name) {
    d_->tableName = std::move(name);
}
const std::string& Table::TableName() const {
    return d_->tableName;
}
void Table::SetTableType(TTableType type) {
    d_->type = type;
}
TTableType Table::TableType() const {
    return d_->type;
}
void Table::SetTableLevel(int level) {
    d_->level = level;
}
int Table::TableLevel() const {
    return d_->level;
}
TFieldDefs& Table::FieldDefs() {
    return d_->fieldDefs;
}
TIndexDefs& Table::IndexDefs() {
    return d_->indexDefs;
}
void Table::CreateTable() {
    notYet();
}
void Table::Open() {
    notYet();
}
void Table::Close() {}
bool Table::Active() const {
    return false;
}
void Table::SetActive(bool active) {
    active ? Open() : Close();
}
void Table::SetReadOnly(bool readOnly) {
    d_->readOnly = readOnly;
}
bool Table::ReadOnly() const {
    return d_->readOnly;
}
void Table::SetExclusive(bool exclusive) {
    d_->exclusive = exclusive;
}
bool Table::Exclusive() const {
    return d_->exclusive;
}
bool Table::Protected() const {
    return false;
}
TDataSetState Table::State() const {
    return TDataSetState::dsInactive;
}
void Table::Append() {
    notYet();
}
void Table::Insert() {
    notYet();
}
void Table::Edit() {
    notYet();
}
void Table::Post() {
    notYet();
}
void Table::Cancel() {}
void Table::Delete() {
    notYet();
}
int Table::FieldCount() const {
    return 0;
}
TField& Table::Fields(int) {
    notYet();
}
TField& Table::FieldByName(std::string_view) {
    notYet();
}
TField* Table::FindField(std::string_view) {
    return nullptr;
}
void Table::First() {
    notYet();
}
void Table::Next() {
    notYet();
}
void Table::Prior() {
    notYet();
}
void Table::Last() {
    notYet();
}
bool Table::Eof() const {
    return true;
}
bool Table::Bof() const {
    return true;
}
int Table::RecordCount() const {
    return 0;
}
void Table::SetIndexName(std::string name) {
    d_->indexName = std::move(name);
}
const std::string& Table::IndexName() const {
    return d_->indexName;
}
void Table::SetOnFilterRecord(FilterRecordEvent callback) {
    d_->filter = std::move(callback);
}
void Table::SetFiltered(bool on) {
    d_->filtered = on;
}
bool Table::Filtered() const {
    return d_->filtered;
}
void Table::SetMasterSource(Table* master) {
    d_->master = master;
}
Table* Table::MasterSource() const {
    return d_->master;
}
void Table::SetMasterFields(std::string fields) {
    d_->masterFields = std::move(fields);
}
const std::string& Table::MasterFields() const {
    return d_->masterFields;
}
DatabaseHandle Table::DBHandle() const {
    notYet();
}
std::string Table::FilePath() const {
    return {};
}

const std::string& TField::FieldName() const {
    notYet();
}
TFieldType TField::DataType() const {
    notYet();
}
int TField::Size() const {
    notYet();
}
bool TField::Required() const {
    notYet();
}
bool TField::IsNull() const {
    notYet();
}
void TField::Clear() {
    notYet();
}
std::string TField::AsString() const {
    notYet();
}
void TField::SetAsString(std::string_view) {
    notYet();
}
int32_t TField::AsInteger() const {
    notYet();
}
void TField::SetAsInteger(int32_t) {
    notYet();
}
bool TField::AsBoolean() const {
    notYet();
}
void TField::SetAsBoolean(bool) {
    notYet();
}
double TField::AsFloat() const {
    notYet();
}
void TField::SetAsFloat(double) {
    notYet();
}
Date TField::AsDate() const {
    notYet();
}
void TField::SetAsDate(Date) {
    notYet();
}
TimeOfDay TField::AsTime() const {
    notYet();
}
void TField::SetAsTime(TimeOfDay) {
    notYet();
}
DateTime TField::AsDateTime() const {
    notYet();
}
void TField::SetAsDateTime(const DateTime&) {
    notYet();
}
std::string TField::AsBlob() const {
    notYet();
}
void TField::SetAsBlob(std::string_view) {
    notYet();
}

void DbiDoRestructure(const DatabaseHandle&, const CRTblDesc&) {
    notYet();
}

}  // namespace talvik
