-- Domains, canned texts, lookups, states and ZIP places, settings, templates, printers and other reference data.

create sequence seq_reference start with 1000;

create table domain (
  domainid numeric primary key,
  shortname varchar(32) not null,
  name varchar(128),
  pool_ids varchar(256),
  login_domainid numeric
);

-- The login company of a domain: its own login domain, else the domain itself.
create function ufn_cw_get_login_domain_id(p_domainid numeric) returns numeric language sql stable as $$
  select coalesce((select login_domainid from domain where domainid = p_domainid), p_domainid)
$$;

create table cw_string (
  id numeric primary key default nextval('seq_reference'),
  stringtype numeric not null,
  skey numeric,
  sdesc varchar(128),
  svalue varchar(1024)
);
create index cw_string_type on cw_string (stringtype, id);

create table cw_partslist (
  id numeric primary key default nextval('seq_reference'),
  stext varchar(256),
  stringtype numeric
);
create trigger cw_partslist_id before insert on cw_partslist for each row execute function hb_assign_id('seq_reference');

create table state (
  abbreviation varchar(2) primary key,
  state varchar(50) not null
);

-- ZIP codes and their places (ZIP decoding and the state/city pick lists).
create table locate (
  zip varchar(10) primary key,
  city_name varchar(50) not null,
  county varchar(50),
  state varchar(2) not null,
  latitude numeric(9, 5),
  longitude numeric(9, 5)
);
create index locate_state on locate (state, city_name);

create table transport_cost (
  from_state varchar(2) not null,
  to_state varchar(2) not null,
  amount numeric,
  primary key (from_state, to_state)
);

create table carmake (makeid numeric primary key, name varchar(50) not null);
create table carmodel (modelid numeric primary key default nextval('seq_reference'), makeid numeric, name varchar(50) not null);
create index carmodel_make on carmodel (makeid);
create table cartype (typeid numeric primary key default nextval('seq_reference'), name varchar(50) not null, pricepermile numeric);
create table carengine (id numeric primary key default nextval('seq_reference'), name varchar(100) not null);
create table cartransmission (id numeric primary key default nextval('seq_reference'), name varchar(50) not null);
create table carstyle (id numeric primary key default nextval('seq_reference'), name varchar(50) not null);
create table carinterior (id numeric primary key default nextval('seq_reference'), name varchar(50) not null);
create table carcolor (id numeric primary key default nextval('seq_reference'), name varchar(50) not null);
create table cardamage (damageid numeric primary key default nextval('seq_reference'), name varchar(50) not null);

create table transactiontype (
  transactiontype numeric primary key,
  transactiondesc varchar(128)
);

create table owner (name varchar(50) primary key);
create table domainbilling (
  domainid numeric not null,
  name varchar(50) not null,
  primary key (domainid, name)
);
create table sellertype (sellertypeid numeric primary key, name varchar(50) not null);
create table dealertype (dealertypeid numeric primary key, dealertypedesc varchar(50) not null);

create table app_user_settings (
  app_name varchar(64) not null,
  user_name varchar(64) not null,
  domain_name varchar(32) not null,
  value_name varchar(128) not null,
  tab_name varchar(128),
  value text
);
create unique index app_user_settings_key on app_user_settings (app_name, user_name, domain_name, value_name, coalesce(tab_name, ''));

create table app_scanned_images (
  id numeric primary key default nextval('seq_reference'),
  app_name varchar(64),
  domain_name varchar(32),
  user_name varchar(64),
  action varchar(16),
  car_id numeric,
  file_type varchar(64),
  file_name varchar(256),
  file_size numeric,
  directory varchar(128),
  directory_prefix varchar(128),
  action_date timestamp(0)
);
create index app_scanned_images_car on app_scanned_images (car_id);

create table cw_not_template (
  id numeric primary key default nextval('seq_reference'),
  user_code varchar(32),
  event_key varchar(16) not null,
  car_domainid numeric default 0,
  sdesc varchar(128),
  stoaddress varchar(256),
  sfromaddress varchar(256),
  sreturnaddress varchar(256),
  ssubj varchar(255),
  sbody text,
  ssql text
);

create sequence seq_cw_not_que;
create table cw_not_que (
  id numeric primary key default nextval('seq_cw_not_que'),
  event_key varchar(16),
  link_domainid numeric,
  notification_status numeric default 0,
  dtstamp timestamp(0) default localtimestamp(0),
  userid numeric,
  carid numeric,
  fullname varchar(128),
  debug numeric(1) default 0,
  spcl_const_fields varchar(1024)
);
create trigger cw_not_que_id before insert on cw_not_que for each row execute function hb_assign_id('seq_cw_not_que');

create sequence seq_car_buyer_fee_schedule;
create sequence seq_car_fee_schedule_details;
create table car_buyer_fee_schedule (
  id numeric primary key default nextval('seq_car_buyer_fee_schedule'),
  domain_id numeric,
  name varchar(64)
);
create table car_buyer_fee_schedule_details (
  id numeric primary key default nextval('seq_car_fee_schedule_details'),
  schedule_id numeric not null,
  min_amount numeric,
  max_amount numeric,
  fee numeric(12, 3),
  vehicle_type numeric
);
create index car_buyer_fee_details_schedule on car_buyer_fee_schedule_details (schedule_id);

create table app_printers (
  appid numeric not null,
  printerusage varchar(64) not null,
  required numeric(1) default 0,
  trayselect numeric(1) default 0,
  sortorder numeric default 0,
  primary key (appid, printerusage)
);

create table app_domain_printers (
  appid numeric not null,
  domain varchar(32) not null,
  printerusage varchar(64) not null,
  printername varchar(256),
  trayname varchar(128),
  traycode numeric,
  primary key (appid, domain, printerusage)
);

create table web_orgbox_manages (
  userid numeric not null,
  managed_userid numeric not null,
  primary key (userid, managed_userid)
);

create table web_content (
  domainid numeric not null,
  pagename varchar(80) not null,
  filename varchar(1024),
  contentstring text,
  primary key (domainid, pagename)
);

-- The users a seller manages, as a comma-separated list of user IDs ('' when none).
create function cw_get_user_manages(p_userid numeric) returns text language sql stable as $$
  select coalesce(string_agg(managed_userid::text, ',' order by managed_userid), '')
    from web_orgbox_manages where userid = p_userid and managed_userid <> p_userid
$$;

-- Business days (Monday to Friday) after p_from up to and including p_to; 0 when p_to is not later.
create function cw_get_business_days(p_from timestamp, p_to timestamp) returns numeric language sql immutable as $$
  select case when p_from is null or p_to is null then null
              else (select count(*) from generate_series(p_from::date + 1, p_to::date, interval '1 day') d
                     where extract(isodow from d) < 6)::numeric end
$$;

-- Percentage of part in total, 0 when the total is 0.
create function ufn_percent(p_part numeric, p_total numeric) returns numeric language sql immutable as $$
  select case when coalesce(p_total, 0) = 0 then 0 else 100.0 * coalesce(p_part, 0) / p_total end
$$;

-- Digits of a text (fax numbers for the mail-to-fax gateway).
create function ufn_string_strip(p_text text) returns text language sql immutable as $$
  select nullif(regexp_replace(coalesce(p_text, ''), '[^0-9]', '', 'g'), '')
$$;
