-- Procedures and functions the client calls: auction, award, release, bids, copies, network records,
-- transport estimates, fees, templates. Each plpgsql routine pins the search path it was written for.

create schema if not exists pkg_hb_reserve;
create schema if not exists pkg_notify;

-- Writes one line into a vehicle's log.
create function hb_log_car(p_carid numeric, p_userid numeric, p_username text, p_text text) returns void
language sql as $$
  insert into tracking_log (carid, userid, added_date, username, cmts)
  values (p_carid, p_userid, localtimestamp(0), substr(coalesce(p_username, 'SYSTEM'), 1, 50), substr(p_text, 1, 512))
$$;

-- Non-zero when the reserve and quick-sale price of a vehicle are managed by the network product and may not be
-- changed by hand (the edit dialog then stores a changed price negated, see cars_adjust_reserve).
create function pkg_hb_reserve.needs_adj_reserve(p_carid numeric) returns numeric language sql stable as $$
  select case when coalesce(ly_autoload, 0) <> 0 or ly_assignment_id is not null then 1 else 0 end
    from carrowen.cars where carid = p_carid
$$;

-- A negated reserve or quick-sale price is a price change that needs approval: keep the amount, remember the
-- price it replaces and flag the vehicle.
create function cars_adjust_reserve() returns trigger language plpgsql set search_path from current as $$
begin
  if new.lotreserveprice < 0 then
    new.orig_lotreserveprice := coalesce(new.orig_lotreserveprice, old.lotreserveprice);
    new.lotreserveprice := -new.lotreserveprice;
    new.adj_amount := new.lotreserveprice - coalesce(old.lotreserveprice, 0);
    new.needs_attention := 1;
    perform hb_log_car(new.carid, new.hack_cw_userid, null,
                       format('Reserve changed from %s to %s: needs approval', old.lotreserveprice, new.lotreserveprice));
  end if;
  if new.quicksale_price < 0 then
    new.orig_quicksale_price := coalesce(new.orig_quicksale_price, old.quicksale_price);
    new.quicksale_price := -new.quicksale_price;
    new.needs_attention := 1;
    perform hb_log_car(new.carid, new.hack_cw_userid, null,
                       format('Quick-sale price changed from %s to %s: needs approval', old.quicksale_price, new.quicksale_price));
  end if;
  return new;
end $$;
create trigger cars_adjust_reserve before update of lotreserveprice, quicksale_price on cars for each row
  execute function cars_adjust_reserve();

-- 1 = rebuildable, 2 = parts only, 3 = miscellaneous (selects the buyer-fee account and the fee row).
create function ufn_cw_get_vehicle_type(p_document text, p_condition text, p_pl_inventory_id numeric,
                                        p_ly_assignment_id numeric) returns numeric language sql immutable as $$
  select case
    when upper(coalesce(p_document, '')) similar to '%(PARTS|JUNK|DESTRUCTION|NON-REPAIRABLE|SCRAP)%'
      or upper(coalesce(p_condition, '')) like '%PARTS%' then 2
    when upper(coalesce(p_document, '')) similar to '%(SALVAGE|REBUILD|CLEAN|CERTIFICATE)%' then 1
    else 3 end
$$;

-- The buyer fee of a vehicle at a price: the buyer's schedule (else the domain's first, else schedule 1).
create function hb_buyer_fee(p_carid numeric, p_buyer numeric, p_price numeric) returns numeric language sql stable as $$
  select coalesce((
    select d.fee from car_buyer_fee_schedule_details d
     where d.schedule_id = coalesce((select hb_buyer_fee_schedule from users where userid = p_buyer),
                                    (select min(id) from car_buyer_fee_schedule s join cars c on c.domainid = s.domain_id
                                      where c.carid = p_carid), 1)
       and d.vehicle_type = (select ufn_cw_get_vehicle_type(document, condition, pl_inventory_id, ly_assignment_id)
                               from cars where carid = p_carid)
       and p_price between d.min_amount and d.max_amount
     order by d.min_amount limit 1), 0)
$$;

-- Options of a vehicle as text ("CD, Cruise Control, 4x4").
create function hb_car_options(p_carid numeric) returns text language sql stable as $$
  select nullif(concat_ws(', ',
           case when option_cd = 1 then 'CD' end, case when option_tape = 1 then 'Tape' end,
           case when option_lock = 1 then 'Power Locks' end, case when option_window = 1 then 'Power Windows' end,
           case when option_steer = 1 then 'Power Steering' end, case when option_cruise = 1 then 'Cruise Control' end,
           case when option_4x4 = 1 then '4x4' end, case when option_alloywheels = 1 then 'Alloy Wheels' end,
           case when option_moonroof = 1 then 'Moon Roof' end, case when option_tilt = 1 then 'Tilt Wheel' end,
           case when option_xmradio = 1 then 'Satellite Radio' end, case when option_onstar = 1 then 'Telematics' end,
           options), '')
    from cars where carid = p_carid
$$;

-- The VIN with its serial part hidden.
create function ufn_obscure_vin(p_vin text) returns text language sql immutable as $$
  select case when length(p_vin) > 11 then substr(p_vin, 1, 11) || repeat('*', length(p_vin) - 11) else p_vin end
$$;

-- Places a bid (proxy bidding: a bid agent bids up to its maximum in increments).
create procedure placebid(nbidderid numeric, ncarid numeric, nbidamt numeric, nisbidagent numeric,
                          nisaggressive numeric, nisinternal numeric, slogininternal text,
                          inout rwinnerid numeric default null, inout ramt numeric default null,
                          inout rinc numeric default null, inout rauctiontype numeric default null,
                          inout rmsg text default null, inout rretval numeric default null)
language plpgsql set search_path from current as $$
declare
  c cars%rowtype;
  v_now timestamp(0) := localtimestamp(0);
  v_inc numeric;
  v_min numeric;
  v_max numeric;
  v_cur numeric;
  v_winner numeric;
begin
  select * into c from cars where carid = ncarid for update;
  if not found then
    rretval := -1; rmsg := format('There is no Car %s', ncarid); return;
  end if;
  if not exists (select 1 from users where userid = nbidderid) then
    rretval := -2; rmsg := format('There is no bidder %s', nbidderid); return;
  end if;
  if coalesce(c.closed, 0) <> 0 or coalesce(c.active, 0) <> 1 or c.sale_user is not null
     or c.lotopendatetime is null or c.lotopendatetime > v_now
     or (coalesce(nisinternal, 0) = 0 and (c.lotclosedatetime is null or c.lotclosedatetime <= v_now)) then
    rretval := -3; rmsg := 'The auction of this vehicle is not running'; return;
  end if;
  if nbidamt is null or nbidamt <= 0 then
    rretval := -4; rmsg := 'The bid must be a positive amount'; return;
  end if;
  v_inc := coalesce(nullif(c.lotbidincrement, 0), 25);
  rauctiontype := case when upper(coalesce(c.lotstatus, '')) = 'SEALED' then 2 else 1 end;
  v_cur := coalesce(c.bidcurbid, 0);
  v_max := coalesce(c.bidmaxbid, v_cur);
  if c.biduserid = nbidderid then
    -- the high bidder changes his own maximum; a bid at the current amount drops the bid agent
    if nbidamt < v_cur then
      rretval := -5; rmsg := format('The bid must be at least %s', v_cur); return;
    end if;
    if coalesce(nisbidagent, 0) <> 0 then
      v_max := nbidamt;
    else
      v_cur := nbidamt; v_max := nbidamt;
    end if;
    v_winner := nbidderid;
  else
    v_min := case when c.biduserid is null then greatest(v_inc, coalesce(c.price, 0)) else v_cur + v_inc end;
    if nbidamt < v_min then
      rretval := -5; rmsg := format('The bid must be at least %s', v_min); return;
    end if;
    if c.biduserid is null then
      v_winner := nbidderid;
      v_cur := case when coalesce(nisbidagent, 0) <> 0 then v_min else nbidamt end;
      v_max := nbidamt;
    elsif nbidamt > v_max then
      v_winner := nbidderid;
      v_cur := case when coalesce(nisbidagent, 0) <> 0 then least(nbidamt, v_max + v_inc) else nbidamt end;
      v_max := nbidamt;
    else
      v_winner := c.biduserid;
      v_cur := least(v_max, nbidamt + v_inc);
      rmsg := 'Outbid by the bid agent of the high bidder';
    end if;
  end if;
  insert into bid (carid, userid, biddatetime, bidupdatedatetime, bidprice, bidpriceinitial, bidpricemaximum, isinternal, loginternal)
  values (ncarid, nbidderid, v_now, v_now, case when v_winner = nbidderid then v_cur else nbidamt end, nbidamt,
          case when coalesce(nisbidagent, 0) <> 0 then nbidamt end, coalesce(nisinternal, 0), slogininternal);
  update cars set biduserid = v_winner, bidcurbid = v_cur, bidmaxbid = v_max, biddatetime = v_now,
                  lastbiddatetime = v_now, bidaggressive = coalesce(nisaggressive, 0),
                  lotreservepricemet = case when v_cur >= coalesce(lotreserveprice, 0) then 1 else 0 end
   where carid = ncarid;
  if coalesce(nisinternal, 0) <> 0 and coalesce(slogininternal, '') <> '' then
    perform hb_log_car(ncarid, null, 'SYSTEM', format('Bid %s for user %s: %s', nbidamt, nbidderid, slogininternal));
  end if;
  rwinnerid := v_winner; ramt := v_cur; rinc := v_inc;
  rmsg := coalesce(rmsg, 'Bid accepted');
  rretval := 1;
end $$;

-- Awards the vehicle to its high bidder at the current bid.
create procedure usp_hb_award_car(acarid numeric, ausername text)
language plpgsql set search_path from current as $$
declare
  c cars%rowtype;
begin
  select * into c from cars where carid = acarid for update;
  if not found then
    raise exception 'There is no Car %', acarid;
  end if;
  if c.sale_user is not null then
    raise exception 'Car % is already sold', acarid;
  end if;
  if c.biduserid is null or coalesce(c.bidcurbid, 0) <= 0 then
    raise exception 'Car % has no high bid to award', acarid;
  end if;
  update cars set sale_user = c.biduserid, sale_price = c.bidcurbid, sale_date = localtimestamp(0),
                  date_saleapproved = localtimestamp(0), lotstatus = 'Closed', active = 0,
                  lotclosedatetime = least(coalesce(lotclosedatetime, localtimestamp(0)), localtimestamp(0)),
                  buyerinvoice_fee = hb_buyer_fee(acarid, c.biduserid, c.bidcurbid),
                  status_unawarded = 0
   where carid = acarid;
  insert into transactions (transactiondate, userid, transactiontype, carid, logtext)
  values (localtimestamp(0), c.biduserid, 4, acarid, format('Awarded for %s by %s', c.bidcurbid, ausername));
  perform hb_log_car(acarid, null, ausername, format('Awarded to buyer %s for %s', c.biduserid, c.bidcurbid));
end $$;

-- Records the release of a paid vehicle to its buyer.
create procedure usp_hb_release_car(acarid numeric, ausername text)
language plpgsql set search_path from current as $$
declare
  c cars%rowtype;
begin
  select * into c from cars where carid = acarid for update;
  if not found then
    raise exception 'There is no Car %', acarid;
  end if;
  if c.sale_user is null then
    raise exception 'Car % is not sold', acarid;
  end if;
  if c.vehiclerelease_date is not null then
    return;
  end if;
  update cars set vehiclerelease_date = localtimestamp(0), vehiclerelease_desc = substr(ausername, 1, 50),
                  vehiclerelease_name = substr(ausername, 1, 25)
   where carid = acarid;
  insert into transactions (transactiondate, userid, transactiontype, carid, logtext)
  values (localtimestamp(0), c.sale_user, 7, acarid, format('Released by %s', ausername));
  perform hb_log_car(acarid, null, ausername, 'Vehicle released to the buyer');
end $$;

-- Puts a vehicle on auction. Dates come as 'YYYY-MM-DD HH24:MI:SS', prices as the texts typed.
create procedure usp_cw_start_auction(acarid numeric, alotopendatetime_yyyymmdd_hh text, alotclosedatetime_yyyymmdd_hh text,
                                      alotstatus text, alotreserveprice text, alotbidincrement text, auserid numeric,
                                      ausername text, alogmsg text,
                                      inout rmsg text default null, inout rretval numeric default null)
language plpgsql set search_path from current as $$
declare
  c cars%rowtype;
  v_open timestamp(0);
  v_close timestamp(0);
  v_reserve numeric;
  v_inc numeric;
begin
  select * into c from cars where carid = acarid for update;
  if not found then
    rretval := -1; rmsg := format('There is no Car %s', acarid); return;
  end if;
  if c.sale_user is not null or coalesce(c.closed, 0) <> 0 then
    rretval := -2; rmsg := 'The Car is sold or closed and cannot go on auction'; return;
  end if;
  if c.lotopendatetime is not null and c.lotclosedatetime > localtimestamp(0) then
    rretval := -3; rmsg := 'The Car is already on auction'; return;
  end if;
  begin
    v_open := to_timestamp(alotopendatetime_yyyymmdd_hh, 'YYYY-MM-DD HH24:MI:SS')::timestamp(0);
    v_close := to_timestamp(alotclosedatetime_yyyymmdd_hh, 'YYYY-MM-DD HH24:MI:SS')::timestamp(0);
    v_reserve := nullif(trim(alotreserveprice), '')::numeric;
    v_inc := nullif(trim(alotbidincrement), '')::numeric;
  exception when others then
    rretval := -4; rmsg := 'Invalid auction dates or amounts'; return;
  end;
  if v_open is null or v_close is null or v_close <= v_open then
    rretval := -5; rmsg := 'The auction must close after it opens'; return;
  end if;
  if v_reserve < 0 or v_inc < 0 then
    rretval := -4; rmsg := 'Invalid auction dates or amounts'; return;
  end if;
  update cars set lotopendatetime = v_open, lotclosedatetime = v_close, lotstatus = coalesce(nullif(alotstatus, ''), 'Live'),
                  lotreserveprice = v_reserve, orig_lotreserveprice = coalesce(orig_lotreserveprice, v_reserve),
                  lotbidincrement = coalesce(v_inc, 25), active = 1, closed = 0, biduserid = null, bidcurbid = null,
                  bidmaxbid = null, biddatetime = null, lastbiddatetime = null, lotreservepricemet = 0,
                  date_saleapproved = null, status_unawarded = 0
   where carid = acarid;
  insert into transactions (transactiondate, userid, transactiontype, carid, logtext)
  values (localtimestamp(0), auserid, 2, acarid, format('Auction %s to %s', v_open, v_close));
  perform hb_log_car(acarid, null, ausername, coalesce(nullif(alogmsg, ''), 'Auction started'));
  rretval := 1; rmsg := 'Auction started';
end $$;

-- Stops an auction, keeps its outcome in car_history and makes the vehicle ready to run again (back in pre-sale).
create procedure usp_cw_reset_car(acarid numeric, auserid numeric, susername text, smsg text)
language plpgsql set search_path from current as $$
declare
  c cars%rowtype;
begin
  select * into c from cars where carid = acarid for update;
  if not found then
    raise exception 'There is no Car %', acarid;
  end if;
  insert into car_history (carid, sale_user, sale_date, sale_price, lotreserveprice, lotopendatetime, lotclosedatetime,
                           bidmaxbid, reasonforrerurn, comments)
  values (acarid, coalesce(c.sale_user, c.biduserid), c.sale_date, coalesce(c.sale_price, c.bidcurbid), c.lotreserveprice,
          c.lotopendatetime, c.lotclosedatetime, c.bidmaxbid, substr(smsg, 1, 256), substr(susername, 1, 1024));
  update cars set lotopendatetime = null, lotclosedatetime = null, lotstatus = null, biduserid = null, bidcurbid = null,
                  bidmaxbid = null, biddatetime = null, lastbiddatetime = null, lotreservepricemet = 0,
                  sale_user = null, sale_price = null, sale_date = null, date_saleapproved = null, buyerinvoice_fee = null,
                  buyerinvoice_date = null, status_unawarded = 0, neg_date = null, neg_status = null, neg_message = null,
                  active = 1, closed = 0, closed_date = null, closed_desc = null
   where carid = acarid;
  insert into transactions (transactiondate, userid, transactiontype, carid, logtext)
  values (localtimestamp(0), auserid, 11, acarid, substr(smsg, 1, 1024));
  perform hb_log_car(acarid, null, susername, smsg);
end $$;

-- Un-awards a vehicle (closed without sale or awarded): it is open and unawarded again.
create procedure usp_cw_unaward(acarid numeric, auserid numeric, susername text, smsg text)
language plpgsql set search_path from current as $$
begin
  update cars set closed = 0, closed_date = null, closed_desc = null, active = 1, sale_user = null, sale_price = null,
                  sale_date = null, date_saleapproved = null, buyerinvoice_fee = null, buyerinvoice_date = null,
                  lotstatus = 'Closed', lotclosedatetime = least(coalesce(lotclosedatetime, localtimestamp(0)), localtimestamp(0)),
                  lotopendatetime = coalesce(lotopendatetime, localtimestamp(0))
   where carid = acarid;
  if not found then
    raise exception 'There is no Car %', acarid;
  end if;
  insert into transactions (transactiondate, userid, transactiontype, carid, logtext)
  values (localtimestamp(0), auserid, 12, acarid, substr(smsg, 1, 1024));
  perform hb_log_car(acarid, null, susername, smsg);
end $$;

-- Road miles and transport cost from the vehicle to the buyer (ZIP places, else state centres).
create procedure get_est_transport(ncarid numeric, nuserid numeric, inout dist numeric default null,
                                   inout cost numeric default null)
language plpgsql set search_path from current as $$
declare
  v_lat1 numeric; v_lon1 numeric; v_lat2 numeric; v_lon2 numeric; v_rate numeric;
begin
  select coalesce(z.latitude, s.lat), coalesce(z.longitude, s.lon), coalesce(t.pricepermile, 1.10)
    into v_lat1, v_lon1, v_rate
    from cars c left join locate z on z.zip = substr(c.location_zip, 1, 5)
    left join hb_state_centre s on s.abbreviation = c.location_statecode
    left join cartype t on upper(t.name) = upper(c.type)
   where c.carid = ncarid;
  select coalesce(z.latitude, s.lat), coalesce(z.longitude, s.lon) into v_lat2, v_lon2
    from users u left join locate z on z.zip = substr(u.billingzipcode, 1, 5)
    left join hb_state_centre s on s.abbreviation = u.billingstatecode
   where u.userid = nuserid;
  if v_lat1 is null or v_lat2 is null then
    dist := 0; cost := 0; return;
  end if;
  dist := round(1.2 * hb_miles(v_lat1, v_lon1, v_lat2, v_lon2));
  cost := round(150 + dist * v_rate);
end $$;

-- Clones a vehicle's description for another seller; RNEWCARID < 1 on failure.
create procedure util_copy_car(ncarid numeric, nuserid numeric, nnewdomainid numeric, ssellertype text,
                               inout rnewcarid numeric default null)
language plpgsql set search_path from current as $$
declare
  v_new numeric := nextval('seq_cars');
begin
  insert into cars (carid, domainid, userid, owner, seller_type, datecreated, date_entered, active, closed, qa_status,
                    year, make, model, series, style, doors, type, mileage, mileageunits, vin, vin_type, vin_class,
                    engine_type, transmission_type, interior_type, interior_color, exterior_color, option_cd, option_tape,
                    option_lock, option_window, option_steer, option_cruise, option_4x4, option_alloywheels,
                    option_moonroof, option_tilt, option_xmradio, option_onstar, options, airbags, condition,
                    primary_damage, secondary_damage, is_damaged, document, floodlevel, titleinhand, transportstatus,
                    actualcashvalue, estimateamount, parts_beyond_repair, parts_repairable, parts_missing, comments,
                    location_name, location_contactname, location_phone, location_fax, location_address1,
                    location_address2, location_city, location_state, location_statecode, location_zip, location_country,
                    location_email)
  select v_new, nnewdomainid, nuserid, owner, ssellertype, localtimestamp(0), localtimestamp(0), 1, 0, 1,
         year, make, model, series, style, doors, type, mileage, mileageunits, vin, vin_type, vin_class,
         engine_type, transmission_type, interior_type, interior_color, exterior_color, option_cd, option_tape,
         option_lock, option_window, option_steer, option_cruise, option_4x4, option_alloywheels,
         option_moonroof, option_tilt, option_xmradio, option_onstar, options, airbags, condition,
         primary_damage, secondary_damage, is_damaged, document, floodlevel, titleinhand, transportstatus,
         actualcashvalue, estimateamount, parts_beyond_repair, parts_repairable, parts_missing, comments,
         location_name, location_contactname, location_phone, location_fax, location_address1,
         location_address2, location_city, location_state, location_statecode, location_zip, location_country,
         location_email
    from cars where carid = ncarid;
  if not found then
    rnewcarid := -1; return;
  end if;
  perform hb_log_car(v_new, nuserid, null, format('Copied from Car %s', ncarid));
  rnewcarid := v_new;
exception when others then
  rnewcarid := -1;
end $$;

-- Creates (once) the network record of a vehicle and links it.
create procedure usp_cw_create_network_car(icarid numeric, inout ocarid numeric default null,
                                           inout octrl_num numeric default null)
language plpgsql set search_path from current as $$
declare
  v_id numeric;
  v_ctrl numeric;
begin
  select id, ctrl_num into v_id, v_ctrl from ly_assignment where cw_carid = icarid order by id limit 1;
  if v_id is null then
    if not exists (select 1 from cars where carid = icarid) then
      raise exception 'There is no Car %', icarid;
    end if;
    insert into ly_assignment (ctrl_num, cw_carid, vin)
      select nextval('seq_ly_ctrl_num'), carid, vin from cars where carid = icarid
      returning id, ctrl_num into v_id, v_ctrl;
  end if;
  update cars set ly_assignment_id = v_id where carid = icarid;
  ocarid := v_id; octrl_num := v_ctrl;
end $$;

-- Expands a notification template: {COLUMN} placeholders from the vehicle, the user and the pool item,
-- {FULLNAME} and {SPCL}. Errors come back as RETVAL 0 with the message in RSUBJ.
create procedure pkg_notify.expand_email_template(sevent_key text, ndomainid numeric, nuserid numeric, ncarid numeric,
                                                  sfullname text, sspcl text,
                                                  inout rsubj text default null, inout rbody text default null,
                                                  inout rto text default null, inout rbcc text default null,
                                                  inout rfrom text default null, inout rreturn text default null,
                                                  inout retval numeric default null)
language plpgsql set search_path from current as $$
declare
  t cw_not_template%rowtype;
  v_values jsonb := '{}';
  v_key text;
begin
  select * into t from cw_not_template
   where upper(trim(event_key)) = upper(trim(sevent_key)) and car_domainid in (coalesce(ndomainid, 0), 0)
   order by case when car_domainid = coalesce(ndomainid, 0) then 0 else 1 end, id limit 1;
  if not found then
    retval := 0; rsubj := format('No template for event %s', sevent_key); return;
  end if;
  v_values := v_values || coalesce((select to_jsonb(p) from pl_inventory p where p.id = ncarid and sevent_key like '45%'), '{}');
  v_values := v_values || coalesce((select to_jsonb(c) from cars c where c.carid = ncarid), '{}');
  v_values := v_values || coalesce((select to_jsonb(u) - 'password' from users u where u.userid = nuserid), '{}');
  v_values := v_values || jsonb_build_object('fullname', sfullname, 'spcl', sspcl);
  rsubj := t.ssubj; rbody := t.sbody; rto := t.stoaddress; rfrom := t.sfromaddress; rreturn := t.sreturnaddress;
  for v_key in select jsonb_object_keys(v_values) loop
    rsubj := replace(rsubj, '{' || upper(v_key) || '}', coalesce(v_values ->> v_key, ''));
    rbody := replace(rbody, '{' || upper(v_key) || '}', coalesce(v_values ->> v_key, ''));
    rto := replace(rto, '{' || upper(v_key) || '}', coalesce(v_values ->> v_key, ''));
  end loop;
  rbcc := (select svalue from cw_string where stringtype = 2 and skey = coalesce(ndomainid, 2) order by id limit 1);
  retval := 1;
exception when others then
  retval := 0; rsubj := sqlerrm;
end $$;
