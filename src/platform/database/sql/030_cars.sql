-- The vehicle record and the tables around it: logs, bids, history, watches, estimates, change log, network records.

create sequence seq_cars start with 100000;

create table cars (
  carid numeric primary key default nextval('seq_cars'),
  domainid numeric,
  userid numeric,
  owner varchar(50),
  seller_type varchar(50),
  custstockno varchar(50),
  run_number varchar(10),
  dsc_id numeric,
  vendor_id numeric,
  batchuploadid numeric,
  pkgid numeric,
  loaded_by varchar(64),
  loaded_file varchar(128),
  loaded_sender varchar(128),
  datecreated timestamp(0) default localtimestamp(0),
  date_entered timestamp(0),
  last_changed timestamp(0),
  active numeric default 1,
  hack_cw_userid numeric,
  year numeric,
  make varchar(50),
  model varchar(50),
  series varchar(50),
  style varchar(50),
  doors numeric,
  type varchar(50),
  mileage numeric,
  mileageunits varchar(50),
  vin varchar(50),
  vin_type varchar(50),
  vin_class varchar(50),
  engine_type varchar(100),
  transmission_type varchar(50),
  interior_type varchar(50),
  interior_color varchar(50),
  exterior_color varchar(50),
  option_cd numeric,
  option_tape numeric,
  option_lock numeric,
  option_window numeric,
  option_steer numeric,
  option_cruise numeric,
  option_4x4 numeric,
  option_alloywheels numeric,
  option_moonroof numeric,
  option_tilt numeric,
  option_xmradio numeric,
  option_onstar numeric,
  options varchar(50),
  airbags numeric,
  condition varchar(50),
  primary_damage varchar(50),
  secondary_damage varchar(50),
  is_damaged numeric,
  document varchar(50),
  floodlevel numeric,
  titleinhand numeric,
  transportstatus numeric,
  date_inspected timestamp(0),
  inspectedby varchar(50),
  date_lossoccurred timestamp(0),
  date_mgtreview timestamp(0),
  actualcashvalue numeric,
  estimateamount numeric,
  parts_beyond_repair varchar(1024),
  parts_repairable varchar(1024),
  parts_missing varchar(1024),
  comments varchar(1024),
  qa_notes varchar(1024),
  vendor_notes varchar(1024),
  qa_status numeric,
  qapassed_date timestamp(0),
  qapassed_name varchar(25),
  ari_status numeric,
  photos_locked numeric,
  pic1 varchar(120),
  pic2 varchar(120),
  pic3 varchar(120),
  pic4 varchar(120),
  pic5 varchar(120),
  pic6 varchar(120),
  location_name varchar(128),
  location_contactname varchar(50),
  location_phone varchar(50),
  location_fax varchar(50),
  location_address1 varchar(128),
  location_address2 varchar(128),
  location_city varchar(50),
  location_state varchar(50),
  location_statecode varchar(2),
  location_zip varchar(50),
  location_country varchar(50),
  location_email varchar(80),
  price numeric,
  lotstatus varchar(50),
  lotopendatetime timestamp(0),
  lotclosedatetime timestamp(0),
  lotclosebasis varchar(50),
  lotcloseinactivity numeric,
  lotbidincrement numeric,
  lotreserveprice numeric,
  lotreservepricemet numeric,
  orig_lotreserveprice numeric,
  quicksale_price numeric,
  quicksale_date timestamp(0),
  orig_quicksale_price numeric,
  lotviewcount numeric,
  lotbold numeric,
  lotfeatured numeric,
  lotfeatureddomain numeric,
  lotpaymentmethod varchar(50),
  lastbiddatetime timestamp(0),
  biddatetime timestamp(0),
  biduserid numeric,
  bidcurbid numeric,
  bidmaxbid numeric,
  bidaggressive numeric,
  next_physical_auction_date timestamp(0),
  neg_date timestamp(0),
  neg_status numeric,
  neg_message varchar(256),
  adj_amount numeric,
  adj_userid numeric,
  sale_price numeric,
  sale_date timestamp(0),
  sale_user numeric,
  date_saleapproved timestamp(0),
  sellerinvoice_fee numeric,
  sellerinvoice_date timestamp(0),
  sellerinvoice_desc varchar(50),
  sellerinvoice_name varchar(25),
  miscinvoice_fee numeric,
  networkinvoice_fee numeric,
  buyerinvoice_fee numeric,
  buyerinvoice_date timestamp(0),
  buyerinvoice_desc varchar(50),
  buyerinvoice_name varchar(25),
  auctioninvoice_fee numeric,
  buyerpayment_date timestamp(0),
  buyerpayment_desc varchar(50),
  buyerpayment_name varchar(25),
  buyerpayment_wire_number varchar(128),
  buyerfeepayment_date timestamp(0),
  buyerfeepayment_desc varchar(50),
  date_invoice_received timestamp(0),
  date_fund_received timestamp(0),
  fund_type varchar(32),
  sellerpayment_date timestamp(0),
  sellerpayment_desc varchar(50),
  sellerpayment_name varchar(25),
  vehiclerelease_date timestamp(0),
  vehiclerelease_desc varchar(50),
  vehiclerelease_name varchar(25),
  transport_amt numeric,
  transport_city varchar(32),
  transport_statecode varchar(2),
  transportfirstlist_date timestamp(0),
  transportlist_date timestamp(0),
  transportlist_desc varchar(50),
  transportlist_name varchar(25),
  transportassigned_date timestamp(0),
  transportassigned_desc varchar(50),
  transportassigned_name varchar(25),
  transporterid numeric,
  vehiclereceived_date timestamp(0),
  vehiclereceived_name varchar(25),
  vehicledelivered_date timestamp(0),
  vehicledelivered_name varchar(25),
  titlein_date timestamp(0),
  titlereceived_date timestamp(0),
  titlereceived_desc varchar(50),
  titlereceived_name varchar(25),
  titlesent_date timestamp(0),
  titlesent_desc varchar(50),
  titlesent_name varchar(25),
  titletracknum varchar(50),
  title_received_by_buyer numeric,
  orig_title_received_date timestamp(0),
  orig_title_sent_date timestamp(0),
  orig_title_sent_tracknum varchar(50),
  orig_title_hold numeric,
  nmvtis_required numeric,
  nmvtis_report_date timestamp(0),
  billing_address_id numeric,
  shipping_address_id numeric,
  title_address_id numeric,
  closed numeric default 0,
  closed_date timestamp(0),
  closed_desc varchar(50),
  status_unawarded numeric default 0,
  status_unpaid numeric default 0,
  status_needtransport numeric,
  status_intransit numeric,
  status_awaitingtitle numeric default 0,
  needs_attention numeric default 0,
  stat_in_qa numeric,
  stat_need_title_b4_sale numeric,
  stat_ready_to_start numeric,
  stat_waiting_release numeric,
  stat_waiting_btitle numeric,
  arb_start_date timestamp(0),
  arb_end_date timestamp(0),
  arb_desc varchar(512),
  arb_cw_amt numeric,
  arb_vendor_amt numeric,
  arb_priority numeric,
  ly_autoload numeric,
  ly_assignment_id numeric,
  pl_inventory_id numeric,
  pl_pool_id numeric
);
create index cars_domain on cars (domainid);
create index cars_userid on cars (userid);
create index cars_sale_user on cars (sale_user);
create index cars_biduserid on cars (biduserid);
create index cars_vin on cars (vin);
create index cars_titletracknum on cars (titletracknum);
create index cars_open on cars (closed, active);
create index cars_custstockno on cars (custstockno);

-- Comment and event log of a vehicle.
create sequence seq_tracking_log;
create table tracking_log (
  id numeric primary key default nextval('seq_tracking_log'),
  carid numeric,
  userid numeric,
  added_date timestamp(0) default localtimestamp(0),
  username varchar(50),
  cmts varchar(512)
);
create index tracking_log_car on tracking_log (carid, added_date);
create trigger tracking_log_id before insert on tracking_log for each row execute function hb_assign_id('seq_tracking_log');
create index tracking_log_date on tracking_log (added_date);

-- Bids per vehicle.
create sequence seq_bid;
create table bid (
  bidid numeric primary key default nextval('seq_bid'),
  carid numeric not null,
  userid numeric not null,
  biddatetime timestamp(0) default localtimestamp(0),
  bidupdatedatetime timestamp(0),
  bidprice numeric,
  bidpriceinitial numeric,
  bidpricemaximum numeric,
  isinternal numeric(1) default 0,
  loginternal varchar(256)
);
create index bid_car on bid (carid, biddatetime);
create index bid_user on bid (userid);

-- Earlier runs of a vehicle's auction (written when an auction is reset to run again).
create sequence seq_car_history;
create table car_history (
  id numeric primary key default nextval('seq_car_history'),
  carid numeric not null,
  sale_user numeric,
  sale_date timestamp(0),
  sale_price numeric,
  lotreserveprice numeric,
  lotopendatetime timestamp(0),
  lotclosedatetime timestamp(0),
  bidmaxbid numeric,
  reasonforrerurn varchar(256),
  comments varchar(1024)
);
create index car_history_car on car_history (carid);

create sequence seq_car_watch;
create table car_watch (
  id numeric primary key default nextval('seq_car_watch'),
  carid numeric not null,
  userid numeric not null,
  added_date timestamp(0) default localtimestamp(0),
  cmts varchar(128),
  priority numeric default 5,
  unique (userid, carid)
);
create trigger car_watch_id before insert on car_watch for each row execute function hb_assign_id('seq_car_watch');

create sequence seq_cars_ari;
create table cars_ari (
  id numeric primary key default nextval('seq_cars_ari'),
  carid numeric not null,
  type varchar(16),
  code varchar(32),
  description varchar(256),
  parts_estimate numeric,
  labor_estimate numeric,
  notes varchar(1024)
);
create index cars_ari_car on cars_ari (carid);

create table cars_users_notified (
  carid numeric,
  userid numeric,
  template_key varchar(16),
  app_user_id numeric,
  the_date timestamp(0) default localtimestamp(0)
);
create index cars_users_notified_car on cars_users_notified (carid);
create index cars_users_notified_user on cars_users_notified (userid);

-- Change log, filled by triggers.
create sequence seq_hb_translog;
create table hb_translog (
  id numeric primary key default nextval('seq_hb_translog'),
  fk_id numeric,
  fk_type varchar(32),
  ddate timestamp(0) default localtimestamp(0),
  userid numeric,
  username varchar(64),
  edittype varchar(8),
  notes text
);
create index hb_translog_fk on hb_translog (fk_type, fk_id);

create sequence seq_transactions;
create table transactions (
  transactionid numeric primary key default nextval('seq_transactions'),
  transactiondate timestamp(0) default localtimestamp(0),
  userid numeric,
  transactiontype numeric,
  carid numeric,
  logtext varchar(1024)
);
create index transactions_car on transactions (carid);

create sequence seq_ly_assignment;
create sequence seq_ly_ctrl_num start with 500000;
create table ly_assignment (
  id numeric primary key default nextval('seq_ly_assignment'),
  ctrl_num numeric,
  cw_carid numeric,
  vin varchar(50),
  charges_done numeric default 0,
  created_date timestamp(0) default localtimestamp(0)
);
create index ly_assignment_car on ly_assignment (cw_carid);

-- Every changed column of a vehicle goes to hb_translog. The data server names the acting user per session
-- (settings hb.app_user_id / hb.app_user_name); otherwise the user who saved from the edit dialog, else SYSTEM.
create function cars_log_changes() returns trigger language plpgsql as $$
declare
  v_old jsonb := to_jsonb(old);
  v_new jsonb := to_jsonb(new);
  v_notes text;
begin
  select string_agg(k || ': ' || coalesce(v_old ->> k, '') || ' -> ' || coalesce(v_new ->> k, ''), chr(13) || chr(10) order by k)
    into v_notes
    from jsonb_object_keys(v_new) k
   where (v_old -> k) is distinct from (v_new -> k) and k <> 'last_changed';
  if v_notes is not null then
    insert into hb_translog (fk_id, fk_type, ddate, userid, username, edittype, notes)
    values (new.carid, 'CARS', localtimestamp(0),
            coalesce(nullif(current_setting('hb.app_user_id', true), '')::numeric,
                     case when new.hack_cw_userid is distinct from old.hack_cw_userid then new.hack_cw_userid end),
            coalesce(nullif(current_setting('hb.app_user_name', true), ''),
                     case when new.hack_cw_userid is distinct from old.hack_cw_userid
                          then (select username from users where userid = new.hack_cw_userid) end,
                     'SYSTEM'),
            'UPD', v_notes);
  end if;
  return new;
end $$;
create trigger cars_translog after update on cars for each row
  when (old.* is distinct from new.*) execute function cars_log_changes();
